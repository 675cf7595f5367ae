// When the editor's typing is handed over to be saved: after a short pause,
// and, while the writer types on, no later than a fixed time after the first
// change not yet handed over. Together with the save that follows, what was
// typed reaches the disk within a second either way.
export const IDLE_MS = 300;
export const MAX_WAIT_MS = 600;
// How long a hand-over may wait for a moment between frames; reading a long
// chapter out of the editor then never delays a key's frame while the writer
// types, and the bound keeps the second.
export const IDLE_CALLBACK_TIMEOUT_MS = 150;

type Handle = ReturnType<typeof setTimeout>;

function betweenFrames(run: () => void): () => void {
  if (typeof window !== "undefined" && typeof window.requestIdleCallback === "function") {
    const id = window.requestIdleCallback(run, { timeout: IDLE_CALLBACK_TIMEOUT_MS });
    return () => window.cancelIdleCallback(id);
  }
  const id = setTimeout(run, 0);
  return () => clearTimeout(id);
}

export function createHandOverTimer(run: () => void, idleMs = IDLE_MS, maxWaitMs = MAX_WAIT_MS, schedule = betweenFrames) {
  let idle: Handle | null = null;
  let deadline: Handle | null = null;
  let queued: (() => void) | null = null;
  let pending = false;

  const clear = () => {
    if (idle !== null) clearTimeout(idle);
    if (deadline !== null) clearTimeout(deadline);
    queued?.();
    idle = deadline = queued = null;
  };
  const fire = () => {
    clear();
    pending = false;
    run();
  };
  const due = () => {
    if (queued === null) queued = schedule(fire);
  };

  return {
    changed() {
      if (!pending) {
        pending = true;
        deadline = setTimeout(due, maxWaitMs);
      }
      if (idle !== null) clearTimeout(idle);
      idle = setTimeout(due, idleMs);
    },
    pending: () => pending,
    // At once, in this call: the page is going away or a save asks for the text.
    flush() {
      if (pending) fire();
    },
    cancel() {
      clear();
      pending = false;
    },
  };
}

export type HandOverTimer = ReturnType<typeof createHandOverTimer>;
