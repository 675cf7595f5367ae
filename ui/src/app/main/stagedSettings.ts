// The settings panel stages edits until Save. A setting changed elsewhere
// meanwhile (Ctrl+0 resets the zoom) is taken over where the panel holds no
// edit of its own, so the panel neither claims unsaved changes nor brings the
// old value back on Save.
export function followOutsideChanges<T extends Record<string, unknown>>(staged: T, before: T, now: T): T {
  let next = staged;
  for (const key of Object.keys(now) as Array<keyof T>) {
    if (Object.is(before[key], now[key]) || !Object.is(staged[key], before[key])) continue;
    if (next === staged) next = { ...staged };
    next[key] = now[key];
  }
  return next;
}
