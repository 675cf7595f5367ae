import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { projectStore } from "../../../base/state/stores";
import { isTypewriterModeAtom } from "../../pane/paneAtoms";

export const RESIZE_SETTLE_MS = 100;
// The share of the visible area kept clear at its top and at its bottom: a
// caret whose centre lies in that margin (or out of sight) is re-centred.
export const COMFORT_MARGIN = 0.2;

export interface VerticalBox {
  top: number;
  bottom: number;
}

// How far the scroll container moves to bring the caret back to its middle
// after the window was resized; 0 when it stays. While typewriter mode is on
// the band owns the caret's height (it realigns itself when the container
// changes size), so re-centring would only fight it.
export function autoCenterScroll(caret: VerticalBox, container: VerticalBox, typewriterOn: boolean): number {
  if (typewriterOn) return 0;
  const caretHeight = caret.bottom - caret.top;
  const height = container.bottom - container.top;
  if (!(caretHeight > 0) || !(height > 0)) return 0;
  const centre = (caret.top + caret.bottom) / 2;
  const margin = COMFORT_MARGIN * height;
  if (centre >= container.top + margin && centre <= container.bottom - margin) return 0;
  return Math.round(centre - (container.top + container.bottom) / 2);
}

// Re-centres the caret once a window resize has settled, while the band is off.
export const AutoCenter = Extension.create({
  name: "autoCenter",

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        key: new PluginKey("autoCenter"),
        view(view) {
          let timer: ReturnType<typeof setTimeout> | null = null;
          const settle = () => {
            timer = null;
            if (editor.isDestroyed || view.composing || !view.state.selection.empty) return;
            const container = view.dom.closest<HTMLElement>(".editor-scroll-container");
            if (container === null) return;
            let caret: VerticalBox;
            try {
              caret = view.coordsAtPos(view.state.selection.head);
            } catch {
              return;
            }
            const by = autoCenterScroll(caret, container.getBoundingClientRect(), projectStore.get(isTypewriterModeAtom));
            if (by !== 0) container.scrollBy({ top: by, behavior: "smooth" });
          };
          const resized = () => {
            if (timer !== null) clearTimeout(timer);
            timer = setTimeout(settle, RESIZE_SETTLE_MS);
          };
          window.addEventListener("resize", resized);
          return {
            destroy() {
              window.removeEventListener("resize", resized);
              if (timer !== null) clearTimeout(timer);
            },
          };
        },
      }),
    ];
  },
});
