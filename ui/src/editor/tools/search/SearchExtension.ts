import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { findMatches, type MatchRange } from "./findMatches";

export interface SearchStorage {
  searchTerm: string;
  results: MatchRange[];
  currentIndex: number;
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

export function decorationsFor(state: EditorState, results: MatchRange[], current: number): DecorationSet {
  if (results.length === 0) return DecorationSet.empty;
  const decorations = results.map((range, index) =>
    Decoration.inline(range.from, range.to, {
      class: index === current ? "search-result search-result-current" : "search-result",
    }),
  );
  return DecorationSet.create(state.doc, decorations);
}

const redraw = (tr: Transaction) => tr.setMeta(SEARCH_CHANGED, true);

// Marks every match of the search term in the open node and replaces them.
export const Search = Extension.create<Record<string, never>, SearchStorage>({
  name: "search",

  addStorage() {
    return { searchTerm: "", results: [], currentIndex: -1 };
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
              storage.results = findMatches(state.doc, storage.searchTerm);
              storage.currentIndex = nextIndex(storage.currentIndex, storage.results.length);
            } else if (!tr.getMeta(SEARCH_CHANGED)) {
              return old;
            }
            return decorationsFor(state, storage.results, storage.currentIndex);
          },
        },
        props: {
          decorations: (state) => key.getState(state),
        },
      }),
    ];
  },
});
