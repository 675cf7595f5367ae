import { readItems, type ListRead } from "./listFile";

export type ListState<T> =
  | { status: "loading" }
  | { status: "ready"; items: T[]; unsaved: ReadonlySet<string> }
  | { status: "error"; error: string };

export interface ListStore {
  load(): Promise<unknown>;
  // Writes the whole list; writes run in the order they were asked for.
  save(items: unknown[]): Promise<void>;
  onSaveFailed(error: unknown): void;
}

const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

// One drawer list: shown at once after every change, written after it. A
// list that could not be read stays read-only until a read succeeds, so that
// nothing written from it replaces the file's real content.
export function createListController<T extends { id: string }>(store: ListStore, shape: (item: Record<string, unknown>) => T, onChange: (state: ListState<T>) => void) {
  let state: ListState<T> = { status: "loading" };
  let reads = 0;
  const set = (next: ListState<T>) => {
    state = next;
    onChange(next);
  };

  const load = async () => {
    const mine = ++reads;
    set({ status: "loading" });
    let read: ListRead<T>;
    try {
      read = readItems(await store.load(), shape);
    } catch (error) {
      read = { ok: false, error: text(error) };
    }
    if (mine !== reads) return;
    set(read.ok ? { status: "ready", items: read.items, unsaved: new Set() } : { status: "error", error: read.error });
  };

  const change = (items: T[], changedId: string | null) => {
    if (state.status !== "ready") return false;
    set({ ...state, items });
    store.save(items).then(
      () => {
        // A later successful write carries every earlier change with it.
        if (state.status === "ready" && state.items === items) set({ ...state, unsaved: new Set() });
      },
      (error: unknown) => {
        store.onSaveFailed(error);
        if (state.status !== "ready") return;
        const unsaved = new Set(state.unsaved);
        unsaved.add(changedId ?? "");
        set({ ...state, unsaved });
      },
    );
    return true;
  };

  return { load, change, current: () => state };
}
