import type { Node as PMNode } from "@tiptap/pm/model";

const BRACKETS: Record<string, [string, string]> = {
  "（）": ["（", "）"],
  "【】": ["【", "】"],
  "[]": ["[", "]"],
};

// The two lines of a warichu: the first holds the larger half.
export function warichuLines(text: string): [string, string] {
  const chars = Array.from(text);
  const cut = Math.ceil(chars.length / 2);
  return [chars.slice(0, cut).join(""), chars.slice(cut).join("")];
}

export function warichuBrackets(brackets: string): [string, string] {
  return BRACKETS[brackets] ?? ["", ""];
}

function element(tag: string, className: string, text?: string): HTMLElement {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

export function warichuView(node: PMNode) {
  const dom = element("span", "editor-warichu");
  dom.setAttribute("data-type", "warichu");
  dom.contentEditable = "false";
  const draw = (current: PMNode) => {
    const text = String(current.attrs.text ?? "");
    const brackets = String(current.attrs.brackets ?? "");
    dom.setAttribute("data-text", text);
    dom.setAttribute("data-brackets", brackets);
    const [open, close] = warichuBrackets(brackets);
    const [first, second] = warichuLines(text);
    const lines = element("span", "editor-warichu-lines");
    lines.append(element("span", "editor-warichu-line", first), element("span", "editor-warichu-line", second));
    dom.replaceChildren(element("span", "editor-warichu-bracket", open), lines, element("span", "editor-warichu-bracket", close));
  };
  draw(node);
  return {
    dom,
    update: (next: PMNode) => {
      if (next.type !== node.type) return false;
      draw(next);
      return true;
    },
    selectNode: () => dom.classList.add("is-selected"),
    deselectNode: () => dom.classList.remove("is-selected"),
  };
}
