import type { Editor } from "@tiptap/core";
import { redoDepth, undoDepth } from "@tiptap/pm/history";
import type { Mark, Node as PmNode } from "@tiptap/pm/model";
import { TextSelection, type EditorState } from "@tiptap/pm/state";

// When the tools look at the editor again after a change. Not inside the
// key's own event: the key's frame is painted first, the toolbar follows.
export type Schedule = (run: () => void) => void;

// Runs `run` once the next frame is laid out and painted; the returned
// function calls it off.
export const afterFrame = (run: () => void): (() => void) => {
  let timer: ReturnType<typeof setTimeout> | null = null;
  if (typeof requestAnimationFrame !== "function") {
    timer = setTimeout(run, 0);
    return () => clearTimeout(timer!);
  }
  const frame = requestAnimationFrame(() => void (timer = setTimeout(run, 0)));
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
  };
};

// What every tool's state is read from while the caret is a plain caret:
// the marks it would type with, the blocks around it, whether undo and redo
// have anything, focus and editability. Any other selection carries none
// (null): the tools are then always read again.
export interface ToolInputs {
  marks: readonly Mark[];
  stored: readonly Mark[] | null;
  blocks: readonly PmNode[];
  undo: boolean;
  redo: boolean;
  focused: boolean;
  editable: boolean;
}

export function toolInputs(state: EditorState, focused: boolean, editable: boolean): ToolInputs | null {
  const { selection } = state;
  if (!selection.empty || !(selection instanceof TextSelection)) return null;
  const $from = selection.$from;
  const blocks: PmNode[] = [];
  for (let depth = 1; depth <= $from.depth; depth++) blocks.push($from.node(depth));
  return {
    marks: $from.marks(),
    stored: state.storedMarks,
    blocks,
    undo: undoDepth(state) > 0,
    redo: redoDepth(state) > 0,
    focused,
    editable,
  };
}

const sameMarks = (a: readonly Mark[] | null, b: readonly Mark[] | null) =>
  a === b || (a !== null && b !== null && a.length === b.length && a.every((mark, i) => mark.eq(b[i])));

// A block counts as the same when its kind and attributes are: its text
// changes with every key and no tool reads it.
const sameBlocks = (a: readonly PmNode[], b: readonly PmNode[]) =>
  a.length === b.length && a.every((node, i) => node.hasMarkup(b[i].type, b[i].attrs));

export function sameInputs(a: ToolInputs | null, b: ToolInputs | null): boolean {
  if (a === null || b === null) return false;
  return (
    a.undo === b.undo &&
    a.redo === b.redo &&
    a.focused === b.focused &&
    a.editable === b.editable &&
    sameMarks(a.marks, b.marks) &&
    sameMarks(a.stored, b.stored) &&
    sameBlocks(a.blocks, b.blocks)
  );
}

const sameValue = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

interface LiveSlot {
  // Reads the value again, telling the listeners when it changed.
  refresh(): void;
}

export interface DerivedSlot<T> extends LiveSlot {
  get(): T;
  subscribe(listener: () => void): () => void;
}

// The tools' view of one editor: one listener on the editor for all of
// them, one reading of all of them at most once a frame, and only when
// something a tool reads has changed. A slot's listeners hear of a new value
// only when it differs from the one they were last given.
export class DerivedHub {
  private readonly slots = new Set<LiveSlot>();
  private pending = false;
  private last: ToolInputs | null = null;

  constructor(
    private readonly editor: Editor,
    private readonly schedule: Schedule = afterFrame,
  ) {
    editor.on("transaction", this.changed);
    editor.on("focus", this.changed);
    editor.on("blur", this.changed);
    editor.on("destroy", this.detach);
  }

  slot<T>(read: () => T): DerivedSlot<T> {
    let value = read();
    const listeners = new Set<() => void>();
    const live: LiveSlot = {
      refresh: () => {
        const next = read();
        if (sameValue(value, next)) return;
        value = next;
        for (const listener of [...listeners]) listener();
      },
    };
    return {
      refresh: live.refresh,
      get: () => value,
      subscribe: (listener) => {
        listeners.add(listener);
        this.slots.add(live);
        // A change between the slot's first reading and now is not lost.
        live.refresh();
        return () => {
          listeners.delete(listener);
          if (listeners.size === 0) this.slots.delete(live);
        };
      },
    };
  }

  private readonly changed = () => {
    if (this.pending) return;
    this.pending = true;
    this.schedule(this.flush);
  };

  private readonly flush = () => {
    this.pending = false;
    const editor = this.editor;
    if (editor.isDestroyed) return;
    const now = toolInputs(editor.state, editor.isFocused, editor.isEditable);
    if (sameInputs(this.last, now)) return;
    this.last = now;
    for (const slot of [...this.slots]) slot.refresh();
  };

  private readonly detach = () => {
    this.editor.off("transaction", this.changed);
    this.editor.off("focus", this.changed);
    this.editor.off("blur", this.changed);
    this.editor.off("destroy", this.detach);
    this.slots.clear();
  };
}

const hubs = new WeakMap<Editor, DerivedHub>();

export function hubFor(editor: Editor): DerivedHub {
  let hub = hubs.get(editor);
  if (hub === undefined) {
    hub = new DerivedHub(editor);
    hubs.set(editor, hub);
  }
  return hub;
}
