// @vitest-environment jsdom
import { Editor, type JSONContent } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { editorExtensions } from "../../extensions";
import { p, text } from "../../testEditor";
import { findMatches } from "./findMatches";
import { decorationsFor, nextIndex, Search } from "./SearchExtension";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

function open(...content: JSONContent[]): Editor {
  editor = new Editor({
    element: document.createElement("div"),
    extensions: editorExtensions([Search]),
    content: { type: "doc", content },
  });
  return editor;
}

const plain = (...lines: string[]) => lines.map((line) => (line === "" ? { type: "paragraph" } : p(text(line))));
const matched = (e: Editor) => e.storage.search.results.map((r) => e.state.doc.textBetween(r.from, r.to));

describe("counting matches", () => {
  it.each([
    ["aaa", "aa", ["aa", "aa"]],
    ["Word word WORD", "Word", ["Word", "word", "WORD"]],
    ["吾輩は猫である。猫", "猫", ["猫", "猫"]],
    ["nothing here", "zz", []],
    ["anything", "", []],
  ])("%j searched for %j", (line, term, expected) => {
    const e = open(...plain(line));
    e.commands.setSearchTerm(term);
    expect(matched(e)).toEqual(expected);
    expect(e.storage.search.currentIndex).toBe(expected.length > 0 ? 0 : -1);
  });

  it("finds a word half under a mark, and not across paragraphs or atoms", () => {
    const e = open(
      p(text("吾輩"), text("は猫", [{ type: "emphasis" }]), text("である")),
      p(text("猫で")),
      p(text("ある")),
      p(text("猫"), { type: "gaiji", attrs: { value: "※" } }, text("である")),
    );
    e.commands.setSearchTerm("輩は猫で");
    expect(matched(e)).toEqual(["輩は猫で"]);
    e.commands.setSearchTerm("猫である");
    expect(matched(e)).toEqual(["猫である"]);
  });

  it("decorates every match and the current one apart, and follows edits", () => {
    const e = open(...plain("ab ab ab"));
    e.commands.setSearchTerm("ab");
    e.commands.nextSearchResult();
    const html = e.view.dom.innerHTML;
    expect(html.match(/class="search-result"/g)?.length).toBe(2);
    expect(html.match(/search-result-current/g)?.length).toBe(1);
    e.chain().setTextSelection(1).insertContent("ab ").run();
    expect(e.storage.search.results.length).toBe(4);
    expect(e.storage.search.currentIndex).toBe(1);
  });
});

describe("following edits without searching the whole chapter again", () => {
  // Each edit on "猫の猫" / "猫は" / "犬" / "猫猫"; the kept matches must be
  // exactly what a fresh search of the edited document finds.
  it.each<[string, (e: Editor) => void]>([
    ["a letter typed inside a match", (e) => e.chain().setTextSelection(2).insertContent("x").run()],
    ["a letter typed before every match", (e) => e.chain().setTextSelection(1).insertContent("x").run()],
    ["a match made by typing", (e) => e.chain().setTextSelection(9).insertContent("猫").run()],
    ["a match broken by deleting", (e) => e.chain().deleteRange({ from: 3, to: 4 }).run()],
    ["a paragraph split inside a match", (e) => e.chain().setTextSelection(14).splitBlock().run()],
    ["two paragraphs joined across a match", (e) => e.chain().deleteRange({ from: 8, to: 10 }).run()],
    ["a whole paragraph deleted", (e) => e.chain().deleteRange({ from: 5, to: 10 }).run()],
    ["paragraphs pasted", (e) => e.chain().setTextSelection(10).insertContent("<p>猫猫</p><p>の猫</p>").run()],
    ["two places typed into at once", (e) => e.chain().setTextSelection(11).insertContent("猫").setTextSelection(1).insertContent("猫猫猫").run()],
    ["a mark set across a match", (e) => e.chain().setTextSelection({ from: 1, to: 4 }).toggleBold().run()],
    ["several edits undone", (e) => e.chain().setTextSelection(1).insertContent("猫").run() && e.chain().deleteRange({ from: 8, to: 12 }).run() && e.commands.undo()],
  ])("%s", (_name, edit) => {
    const e = open(...plain("猫の猫", "猫は", "犬", "猫猫"));
    e.commands.setSearchTerm("猫");
    edit(e);
    expect(e.storage.search.results).toEqual(findMatches(e.state.doc, "猫"));
    e.commands.setSearchTerm("猫猫");
    edit(e);
    expect(e.storage.search.results).toEqual(findMatches(e.state.doc, "猫猫"));
  });
});

describe("drawing a long chapter's matches", () => {
  it("draws the matches of the drawn range and the current one, wherever it is", () => {
    const e = open(...plain("ab ab ab ab ab ab"));
    e.commands.setSearchTerm("ab");
    const results = e.storage.search.results;
    const drawn = decorationsFor(e.state, results, 5, { from: results[1].from, to: results[3].to });
    const classes = drawn.find().map((d) => [e.state.doc.textBetween(1, d.from).length, (d as unknown as { type: { attrs: { class: string } } }).type.attrs.class]);
    expect(classes).toEqual([
      [3, "search-result"],
      [6, "search-result"],
      [9, "search-result"],
      [15, "search-result search-result-current"],
    ]);
    expect(decorationsFor(e.state, results, 0).find().length).toBe(6);
  });
});

describe("moving between matches", () => {
  it("wraps both ways and fails without matches", () => {
    const e = open(...plain("x x x"));
    expect(e.commands.nextSearchResult()).toBe(false);
    e.commands.setSearchTerm("x");
    e.commands.prevSearchResult();
    expect(e.storage.search.currentIndex).toBe(2);
    e.commands.nextSearchResult();
    expect(e.storage.search.currentIndex).toBe(0);
    e.commands.clearSearch();
    expect(e.storage.search).toMatchObject({ searchTerm: "", results: [], currentIndex: -1 });
  });

  it.each([
    [-1, 3, 0],
    [5, 3, 0],
    [1, 3, 1],
    [2, 0, -1],
  ])("index %i with %i matches becomes %i", (current, count, expected) => {
    expect(nextIndex(current, count)).toBe(expected);
  });
});

describe("replacing", () => {
  it("replaces every match in several paragraphs once, as one undo step", () => {
    const e = open(...plain("猫と猫", "", "犬と猫"));
    const before = e.getJSON();
    e.commands.setSearchTerm("猫");
    expect(e.commands.replaceAll("ねこ")).toBe(true);
    expect(e.getText({ blockSeparator: "|" })).toBe("ねことねこ||犬とねこ");
    e.commands.undo();
    expect(e.getJSON()).toEqual(before);
  });

  it("takes overlapping matches left to right", () => {
    const e = open(...plain("aaa"));
    e.commands.setSearchTerm("aa");
    e.commands.replaceAll("b");
    expect(e.getText()).toBe("ba");
  });

  it("replaces the current match only and keeps its marks", () => {
    const e = open(p(text("one "), text("two", [{ type: "bold" }]), text(" two")));
    e.commands.setSearchTerm("TWO");
    expect(e.commands.replaceCurrent("2")).toBe(true);
    expect(e.getJSON().content?.[0].content).toEqual([text("one "), text("2", [{ type: "bold" }]), text(" two")]);
    expect(e.storage.search.results.length).toBe(1);
  });

  it("refuses without matches", () => {
    const e = open(...plain("abc"));
    e.commands.setSearchTerm("z");
    expect(e.commands.replaceAll("y")).toBe(false);
    expect(e.commands.replaceCurrent("y")).toBe(false);
    expect(e.getText()).toBe("abc");
  });
});

describe("lower-casing that changes a length", () => {
  it("maps matches after a dotted capital I back to their characters", () => {
    const e = open(...plain("İstanbul and ISTANBUL"));
    e.commands.setSearchTerm("stan");
    expect(matched(e)).toEqual(["stan", "STAN"]);
    e.commands.setSearchTerm("i̇s");
    expect(matched(e)).toEqual(["İs"]);
  });
});
