import { Extension, type Editor } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { projectStore } from "../../../base/state/stores";
import { isTypewriterModeAtom } from "../../pane/paneAtoms";
import { alignment, bandFor } from "./band";

export interface TypewriterStorage {
  isNodeSwitching: boolean;
  isScrolling: boolean;
  scrollLockTimeout: ReturnType<typeof setTimeout> | null;
  forceScrollTrigger: boolean;
}

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    typewriterMode: {
      restorePosition: (position: number) => ReturnType;
      jumpToParagraph: (id: string) => ReturnType;
    };
  }
  interface Storage {
    typewriterMode: TypewriterStorage;
  }
}

const SCROLL_LOCK_MS = 300;
const FOCUS_DELAY_MS = 20;

// While typewriter mode is on, keeps the caret's line at a steady height of
// the editor area, with a band drawn behind it. While it is off the editor
// scrolls the caret into view its own way and no band is drawn.
export const TypewriterMode = Extension.create<Record<string, never>, TypewriterStorage>({
  name: "typewriterMode",

  addStorage() {
    return { isNodeSwitching: false, isScrolling: false, scrollLockTimeout: null, forceScrollTrigger: false };
  },

  addCommands() {
    return {
      restorePosition:
        (position: number) =>
        ({ editor, tr, dispatch }) => {
          try {
            this.storage.isNodeSwitching = true;
            this.storage.forceScrollTrigger = true;
            const at = Math.max(0, Math.min(position, tr.doc.content.size));
            if (dispatch) {
              tr.setSelection(TextSelection.near(tr.doc.resolve(at)));
              // With the band off nothing else brings the place on screen.
              if (!projectStore.get(isTypewriterModeAtom)) tr.scrollIntoView();
            }
            setTimeout(() => {
              if (editor.isDestroyed) return;
              editor.view.focus();
              if (!editor.view.hasFocus()) editor.view.dom.focus({ preventScroll: true });
            }, FOCUS_DELAY_MS);
          } catch {
            // Restoring a place is a courtesy; a failure leaves the caret where it is.
          }
          return true;
        },
      jumpToParagraph:
        (id: string) =>
        ({ editor, tr, dispatch }) => {
          let found = -1;
          tr.doc.descendants((node, pos) => {
            if (found !== -1) return false;
            if (node.attrs.id === id) found = pos;
            return found === -1;
          });
          if (found === -1) return false;
          this.storage.isNodeSwitching = true;
          this.storage.forceScrollTrigger = true;
          if (dispatch) {
            tr.setSelection(TextSelection.near(tr.doc.resolve(found + 1)));
            if (!projectStore.get(isTypewriterModeAtom)) {
              tr.scrollIntoView();
              // A chapter just opened is laid out only by the next frame;
              // the paragraph is brought to the middle of the pane then.
              requestAnimationFrame(() => {
                if (editor.isDestroyed) return;
                const shown = editor.view.nodeDOM(found);
                if (shown instanceof HTMLElement) shown.scrollIntoView({ block: "center" });
              });
            }
            setTimeout(() => !editor.isDestroyed && editor.view.focus(), 0);
          }
          return true;
        },
    };
  },

  addProseMirrorPlugins() {
    const editor: Editor = this.editor;
    const storage = this.storage;
    let pointerDown = false;
    let container: HTMLElement | null = null;
    let overlay: HTMLElement | null = null;
    let composing = false;
    // The band height last written to the overlay: writing it again on every
    // key would restyle and repaint the whole overlay for nothing.
    let shownHeight: string | null = null;
    let alignAfterScroll = false;

    const find = (view: EditorView) => {
      if (container === null || !container.isConnected) {
        container = view.dom.closest<HTMLElement>(".editor-scroll-container");
        overlay = container?.parentElement?.querySelector<HTMLElement>(".typewriter-overlay") ?? null;
        shownHeight = null;
      }
      return container !== null && overlay !== null;
    };

    const showBand = (height: string) => {
      if (height === shownHeight) return;
      shownHeight = height;
      overlay!.style.setProperty("--typewriter-highlight-height", height);
      overlay!.style.setProperty("--typewriter-target-ratio", "60%");
    };

    const hideBand = (view: EditorView) => {
      if (find(view)) showBand("0px");
    };

    const on = () => projectStore.get(isTypewriterModeAtom);

    const align = (view: EditorView, forced = false) => {
      if (!on() || editor.isDestroyed) return;
      // A selection is not brought to the band, so the band would mark a
      // line the writer is not on: it goes until there is a caret again,
      // already while the pointer is still dragging the selection out.
      if (!view.state.selection.empty) {
        hideBand(view);
        return;
      }
      if ((pointerDown && !forced) || composing || view.composing) return;
      if (!find(view)) return;
      let caret;
      try {
        caret = view.coordsAtPos(view.state.selection.head);
      } catch {
        return;
      }
      const box = overlay!.getBoundingClientRect();
      // A caret sent out of sight (Ctrl+End, a page key) is brought back at
      // once: a smooth scroll across a long chapter would leave it unseen
      // for a while, and one still under way would carry the page away from
      // it again.
      const outOfSight = caret.bottom <= box.top || caret.top >= box.top + box.height;
      // A caret moved in sight while a smooth scroll runs (a click, then a
      // key at once) is aligned when that scroll is over; left alone it would
      // stay wherever the key put it.
      if (storage.isScrolling && !forced && !outOfSight) {
        alignAfterScroll = true;
        return;
      }
      alignAfterScroll = false;
      const lineHeight = caret.bottom - caret.top;
      const band = bandFor(box.top, box.height, lineHeight);
      // Too low an area keeps no line in place, so no band marks one.
      if (band === null) return hideBand(view);
      showBand(`${band.height}px`);
      const jump = forced || storage.isNodeSwitching || outOfSight;
      storage.isNodeSwitching = false;
      const scroll = alignment(band, (caret.top + caret.bottom) / 2, lineHeight, jump);
      if (scroll.kind === "jump") {
        container!.scrollTop += scroll.by;
        storage.isScrolling = false;
        if (storage.scrollLockTimeout !== null) clearTimeout(storage.scrollLockTimeout);
        storage.scrollLockTimeout = null;
      } else if (scroll.kind === "smooth") {
        storage.isScrolling = true;
        if (storage.scrollLockTimeout !== null) clearTimeout(storage.scrollLockTimeout);
        storage.scrollLockTimeout = setTimeout(() => {
          storage.isScrolling = false;
          storage.scrollLockTimeout = null;
          if (alignAfterScroll && !editor.isDestroyed) schedule(view, false);
        }, SCROLL_LOCK_MS);
        container!.scrollBy({ top: scroll.by, behavior: "smooth" });
      }
    };

    // At most one alignment a frame, however many updates and scroll requests
    // a key brings: each one reads the caret's box, which costs a layout.
    let frameRequested = false;
    let frameForced = false;
    const schedule = (view: EditorView, forced: boolean) => {
      frameForced ||= forced;
      if (frameRequested) return;
      frameRequested = true;
      requestAnimationFrame(() => {
        const force = frameForced;
        frameRequested = false;
        frameForced = false;
        align(view, force);
      });
    };

    return [
      new Plugin({
        key: new PluginKey("typewriterMode"),
        view(view) {
          const frame = (forced: boolean) => schedule(view, forced);
          const release = () => {
            if (!pointerDown) return;
            pointerDown = false;
            frame(false);
          };
          const press = () => void (pointerDown = true);
          const compositionStart = () => void (composing = true);
          const compositionEnd = () => void (composing = false);
          view.dom.addEventListener("mousedown", press);
          view.dom.addEventListener("touchstart", press);
          view.dom.addEventListener("dragstart", press);
          view.dom.addEventListener("compositionstart", compositionStart);
          view.dom.addEventListener("compositionend", compositionEnd);
          for (const type of ["mouseup", "dragend", "touchend"]) window.addEventListener(type, release);
          let observer: ResizeObserver | null = null;
          const unsubscribe = projectStore.sub(isTypewriterModeAtom, () => (on() ? frame(true) : hideBand(view)));
          if (!on()) requestAnimationFrame(() => hideBand(view));
          frame(true);
          requestAnimationFrame(() => {
            if (!find(view) || typeof ResizeObserver === "undefined") return;
            observer = new ResizeObserver(() => frame(true));
            observer.observe(container!);
          });
          return {
            update(view, before) {
              const changed = !before.selection.eq(view.state.selection) || !before.doc.eq(view.state.doc);
              if (!changed && !storage.forceScrollTrigger) return;
              storage.forceScrollTrigger = false;
              // With the band off a key asks for no frame of its own.
              if (on()) frame(false);
            },
            destroy() {
              unsubscribe();
              observer?.disconnect();
              if (storage.scrollLockTimeout !== null) clearTimeout(storage.scrollLockTimeout);
              storage.scrollLockTimeout = null;
              view.dom.removeEventListener("mousedown", press);
              view.dom.removeEventListener("touchstart", press);
              view.dom.removeEventListener("dragstart", press);
              view.dom.removeEventListener("compositionstart", compositionStart);
              view.dom.removeEventListener("compositionend", compositionEnd);
              for (const type of ["mouseup", "dragend", "touchend"]) window.removeEventListener(type, release);
            },
          };
        },
        props: {
          // While the band is on it does the scrolling, on the next frame
          // with the update's own alignment; the editor's own scroll-into-view
          // never runs.
          handleScrollToSelection(view) {
            if (!on()) return false;
            if (!pointerDown) schedule(view, false);
            return true;
          },
        },
      }),
    ];
  },
});
