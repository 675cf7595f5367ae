// Runs `run` once the page has nothing to draw, and no later than
// `timeoutMs`; gives back the way to call it off. Work that costs the page's
// thread milliseconds in a long chapter (reading the typing out of it) holds
// a key's frame back when it runs between the key and that frame.
export function betweenFrames(run: () => void, timeoutMs: number): () => void {
  if (typeof window === "undefined") {
    const id = setTimeout(run, 0);
    return () => clearTimeout(id);
  }
  if (typeof window.requestIdleCallback === "function") {
    const id = window.requestIdleCallback(run, { timeout: timeoutMs });
    return () => window.cancelIdleCallback(id);
  }
  // The window's engine has no idle callbacks: right after the next frame is
  // as far as the page gets from the next key's frame. A hidden page draws no
  // frames, so the bound sees the work done all the same.
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(bound);
    run();
  };
  const bound = setTimeout(once, timeoutMs);
  let next: ReturnType<typeof setTimeout> | null = null;
  const frame = typeof window.requestAnimationFrame === "function" ? window.requestAnimationFrame(() => (next = setTimeout(once, 0))) : null;
  return () => {
    done = true;
    clearTimeout(bound);
    if (next !== null) clearTimeout(next);
    if (frame !== null) window.cancelAnimationFrame(frame);
  };
}
