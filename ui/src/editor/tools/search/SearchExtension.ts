import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { findMatches, matchesAfter, type MatchRange } from "./findMatches";

export interface SearchStorage {
  searchTerm: string;
  results: MatchRange[];
  currentIndex: number;
  // The part of the document whose matches are drawn (null: all of it).
  drawn: MatchRange | null;
}

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    search: {
      setSearchTerm: (term: string) => ReturnType;
      nextSearchResult: () => ReturnType;
      prevSearchResult: () => ReturnType;
      clearSearch: () => ReturnType;
      replaceCurrent: (replacement: string) => ReturnType;
      replaceAll: (replacement: string) => ReturnType;
    };
  }
  interface Storage {
    search: SearchStorage;
  }
}

export const SEARCH_CHANGED = "searchChanged";
const key = new PluginKey<DecorationSet>("search");

// Where the current index lands after the matches were counted again.
export function nextIndex(current: number, count: number): number {
  if (count === 0) return -1;
  return current === -1 || current >= count ? 0 : current;
}

// The first match that ends after `pos`.
function firstAfter(results: MatchRange[], pos: number): number {
  let low = 0;
  let high = results.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (results[mid].to <= pos) low = mid + 1;
    else high = mid;
  }
  return low;
}

// Only the matches in `drawn` get their decoration, and the current one
// always: a long chapter can hold thousands of matches, and drawing every
// one of them would stall the page for a second on each term.
export function decorationsFor(state: EditorState, results: MatchRange[], current: number, drawn: MatchRange | null = null): DecorationSet {
  if (results.length === 0) return DecorationSet.empty;
  const start = drawn === null ? 0 : firstAfter(results, drawn.from);
  const decorations: Decoration[] = [];
  for (let index = start; index < results.length; index++) {
    const range = results[index];
    if (drawn !== null && range.from >= drawn.to) break;
    if (index !== current) decorations.push(Decoration.inline(range.from, range.to, { class: "search-result" }));
  }
  const now = results[current];
  if (now !== undefined) decorations.push(Decoration.inline(now.from, now.to, { class: "search-result search-result-current" }));
  return DecorationSet.create(state.doc, decorations);
}

// The document range on screen, widened by its own length on either side;
// null when the view has no layout to ask.
export function drawnRange(view: EditorView): MatchRange | null {
  const container = view.dom.closest(".editor-scroll-container");
  if (container === null) return null;
  const box = container.getBoundingClientRect();
  const text = view.dom.getBoundingClientRect();
  if (box.height === 0 || text.width === 0) return null;
  const x = text.left + text.width / 2;
  const top = view.posAtCoords({ left: x, top: Math.max(box.top, text.top) + 1 });
  const bottom = view.posAtCoords({ left: x, top: Math.min(box.bottom, text.bottom) - 1 });
  if (top === null || bottom === null) return null;
  const span = Math.max((bottom.pos - top.pos) / 2, 500);
  return { from: Math.max(0, top.pos - span), to: Math.min(view.state.doc.content.size, bottom.pos + span) };
}

const covers = (outer: MatchRange | null, inner: MatchRange | null) =>
  outer === null || (inner !== null && outer.from <= inner.from && inner.to <= outer.to);

const redraw = (tr: Transaction) => tr.setMeta(SEARCH_CHANGED, true);

// Marks every match of the search term in the open node and replaces them.
export const Search = Extension.create<Record<string, never>, SearchStorage>({
  name: "search",

  addStorage() {
    return { searchTerm: "", results: [], currentIndex: -1, drawn: null };
  },

  addCommands() {
    const storage = () => this.storage;
    const scrollToCurrent = () => {
      const editor = this.editor;
      setTimeout(() => {
        if (editor.isDestroyed) return;
        const element = editor.view.dom.querySelector(".search-result-current");
        if (element instanceof HTMLElement) element.scrollIntoView({ behavior: "smooth", block: "center" });
        else {
          const match = storage().results[storage().currentIndex];
          if (match !== undefined) editor.chain().setTextSelection(match.from).scrollIntoView().run();
        }
      }, 10);
    };
    const step = (delta: number) => () => {
      const s = storage();
      const count = s.results.length;
      if (count === 0) return false;
      s.currentIndex = (((s.currentIndex + delta) % count) + count) % count;
      s.drawn = drawnRange(this.editor.view);
      this.editor.view.dispatch(redraw(this.editor.state.tr));
      scrollToCurrent();
      return true;
    };
    return {
      setSearchTerm:
        (term: string) =>
        ({ state, dispatch }) => {
          const s = storage();
          s.searchTerm = term;
          s.results = findMatches(state.doc, term);
          s.currentIndex = s.results.length > 0 ? 0 : -1;
          s.drawn = drawnRange(this.editor.view);
          if (dispatch) dispatch(redraw(state.tr));
          return true;
        },
      nextSearchResult: () => step(1),
      prevSearchResult: () => step(-1),
      clearSearch:
        () =>
        ({ state, dispatch }) => {
          const s = storage();
          s.searchTerm = "";
          s.results = [];
          s.currentIndex = -1;
          if (dispatch) dispatch(redraw(state.tr));
          return true;
        },
      replaceCurrent:
        (replacement: string) =>
        ({ state, dispatch }) => {
          const s = storage();
          const match = s.results[s.currentIndex];
          if (match === undefined) return false;
          if (dispatch) {
            const tr = state.tr.insertText(replacement, match.from, match.to);
            const after = tr.doc.resolve(Math.min(match.from + replacement.length, tr.doc.content.size));
            tr.setSelection(TextSelection.near(after)).scrollIntoView();
            dispatch(tr);
          }
          return true;
        },
      replaceAll:
        (replacement: string) =>
        ({ state, dispatch }) => {
          const results = storage().results;
          if (results.length === 0) return false;
          if (dispatch) {
            // Overlapping matches ("aa" twice in "aaa") are taken left to
            // right, each character replaced once; then from the last back,
            // so the earlier ranges stay where they were.
            const chosen: MatchRange[] = [];
            for (const range of results) if (chosen.length === 0 || range.from >= chosen[chosen.length - 1].to) chosen.push(range);
            const tr = state.tr;
            for (let i = chosen.length - 1; i >= 0; i--) tr.insertText(replacement, chosen[i].from, chosen[i].to);
            dispatch(tr);
          }
          return true;
        },
    };
  },

  addProseMirrorPlugins() {
    const storage = this.storage;
    return [
      new Plugin<DecorationSet>({
        key,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, old, _before, state) {
            if (tr.docChanged) {
              const drawn = storage.drawn;
              if (drawn !== null) storage.drawn = { from: tr.mapping.map(drawn.from, -1), to: tr.mapping.map(drawn.to, 1) };
              storage.results = matchesAfter(storage.results, tr, storage.searchTerm);
              storage.currentIndex = nextIndex(storage.currentIndex, storage.results.length);
            } else if (!tr.getMeta(SEARCH_CHANGED)) {
              return old;
            }
            return decorationsFor(state, storage.results, storage.currentIndex, storage.drawn);
          },
        },
        props: {
          decorations: (state) => key.getState(state),
        },
        view(view) {
          let frame = 0;
          let container: Element | null = null;
          const onScroll = () => {
            cancelAnimationFrame(frame);
            frame = requestAnimationFrame(() => {
              if (storage.results.length === 0) return;
              const now = drawnRange(view);
              if (covers(storage.drawn, now)) return;
              storage.drawn = now;
              view.dispatch(redraw(view.state.tr));
            });
          };
          const attach = () => {
            container = view.dom.closest(".editor-scroll-container");
            container?.addEventListener("scroll", onScroll, { passive: true });
          };
          attach();
          return {
            update() {
              if (container === null || !container.isConnected) attach();
            },
            destroy() {
              cancelAnimationFrame(frame);
              container?.removeEventListener("scroll", onScroll);
            },
          };
        },
      }),
    ];
  },
});
