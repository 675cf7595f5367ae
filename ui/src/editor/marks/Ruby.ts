import { Mark } from "@tiptap/core";
import { markCommands } from "../commands/markCommands";
import { KIND_NAMES } from "../kinds";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    ruby: {
      setRuby: (attributes: { ruby: string }) => ReturnType;
      toggleRuby: (attributes: { ruby: string }) => ReturnType;
      unsetRuby: () => ReturnType;
    };
  }
}

const trio = markCommands(KIND_NAMES.ruby);

// The reading of a ruby element: its data attributes, else its <rt> text.
export function readingOf(element: HTMLElement): string | null {
  const data = element.getAttribute("data-rt") ?? element.getAttribute("data-ruby");
  if (data !== null) return data;
  const rt = element.querySelector("rt");
  return rt !== null ? (rt.textContent ?? "") : null;
}

// A <ruby> element's base text without its reading and fallback brackets.
function baseOf(element: HTMLElement): HTMLElement {
  const copy = element.cloneNode(true) as HTMLElement;
  copy.querySelectorAll("rt, rp").forEach((node) => node.remove());
  return copy;
}

// The reading is drawn above the base by the style sheet from data-rt, so it
// is never part of the text flow (and never typed into by accident).
export const Ruby = Mark.create({
  name: KIND_NAMES.ruby,
  inclusive: false,
  addAttributes() {
    return {
      ruby: {
        default: null,
        parseHTML: readingOf,
        renderHTML: () => ({}),
      },
    };
  },
  parseHTML() {
    return [{ tag: "span[data-rt]" }, { tag: "ruby", contentElement: (node) => baseOf(node as HTMLElement) }, { tag: "span[data-ruby]" }];
  },
  renderHTML({ mark, HTMLAttributes }) {
    const reading = mark.attrs.ruby;
    return ["span", { ...HTMLAttributes, "data-rt": typeof reading === "string" ? reading : "" }, ["span", 0]];
  },
  addCommands() {
    return {
      setRuby: (attributes: { ruby: string }) => trio.set(attributes),
      toggleRuby: (attributes: { ruby: string }) => trio.toggle(attributes),
      unsetRuby: trio.unset,
    };
  },
});
