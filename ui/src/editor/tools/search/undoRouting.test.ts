// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { routesToEditor } from "./undoRouting";

describe("where Ctrl+Z undoes", () => {
  document.body.innerHTML = `
    <div data-testid="binder" tabindex="-1"><button id="row">章</button><input id="binder-search" /></div>
    <div data-testid="editor-pane">
      <textarea id="title"></textarea>
      <div id="bar"><input id="search" /></div>
      <div id="toolbar"><button id="bold">B</button></div>
      <div class="ProseMirror" contenteditable="true"><p id="text">春</p></div>
    </div>
    <div role="dialog"><input id="dialog-field" /></div>`;
  const at = (id: string) => document.getElementById(id);
  const route = (target: EventTarget | null) => routesToEditor(target, at("bar"), document.querySelector('[data-testid="editor-pane"]'));

  it.each([
    ["the text", true, at("text")],
    ["the search field", true, at("search")],
    ["a toolbar button", true, at("bold")],
    ["nothing focused", true, document.body],
    ["the title field", false, at("title")],
    ["a binder row", false, at("row")],
    ["the binder itself", false, document.querySelector('[data-testid="binder"]')],
    ["the binder's search field", false, at("binder-search")],
    ["a dialog's field", false, at("dialog-field")],
  ])("from %s the editor takes it: %s", (_, editor, target) => {
    expect(route(target)).toBe(editor);
  });
});
