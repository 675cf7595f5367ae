import { Log } from "../../base/logging/logger";

// Every project write of the page (node saves, asset actions, bind operations)
// runs on its project's chain, so a later write never overtakes an earlier one.
// The chain is keyed by the project folder itself: callers hold the path in
// several spellings (a file URL, the project file, a trailing slash), and two
// keys for one project would let writes race.

const tails = new Map<string, Promise<void>>();

export function projectQueueKey(path: string): string {
  let key = path.trim();
  if (key.startsWith("file://")) {
    key = key.slice("file://".length);
    try {
      key = decodeURIComponent(key);
    } catch {
      // A path with a stray "%" is kept as it was written.
    }
    // "file:///C:/Novel" names the Windows folder "C:/Novel".
    if (/^\/[A-Za-z]:\//.test(key)) key = key.slice(1);
  }
  key = key.replace(/\\/g, "/");
  if (key.endsWith("/project.json.vpen")) key = key.slice(0, -"/project.json.vpen".length);
  else if (key === "project.json.vpen") key = "";
  while (key.length > 1 && key.endsWith("/") && !/^[A-Za-z]:\/$/.test(key)) key = key.slice(0, -1);
  return key;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function enqueue<T>(projectPath: string, task: () => Promise<T>): Promise<T> {
  const key = projectQueueKey(projectPath);
  const previous = tails.get(key) ?? Promise.resolve();
  const result = previous.then(task);
  const tail = result.then(
    () => undefined,
    (error: unknown) => {
      Log.error("StgInfoGeneric", `Queue task failed for project ${key}: ${describe(error)}`);
    },
  );
  tails.set(key, tail);
  // The map forgets a project once its chain has drained.
  void tail.then(() => {
    if (tails.get(key) === tail) tails.delete(key);
  });
  return result;
}

// Resolves once every write queued for the project so far has settled.
export function whenIdle(projectPath: string): Promise<void> {
  return tails.get(projectQueueKey(projectPath)) ?? Promise.resolve();
}

// Only for tests: the number of projects with writes still queued.
export function pendingProjectCount(): number {
  return tails.size;
}
