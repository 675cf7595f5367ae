// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { Slice } from "@tiptap/pm/model";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AssetMetadata } from "../../../shell/commandTypes";
import { editorExtensions } from "../../extensions";
import { insertInOrder, PasteDrop } from "./PasteDrop";
import type { Segment } from "./pasteRules";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

const record = (id: string) => ({ id }) as AssetMetadata;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await flush();
  expect(check()).toBe(true);
};

// The first bytes of real pictures, then a name to tell the files apart.
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const GIF = Array.from("GIF89a", (c) => c.charCodeAt(0));
const JPEG = [0xff, 0xd8, 0xff, 0xe0];
const picture = (head: number[], name: string, type = "image/png") =>
  new File([new Uint8Array(head), name], name, { type });
const nameIn = (bytes: Uint8Array, head: number[]) => new TextDecoder().decode(bytes.slice(head.length));

function open(
  parse: (content: string) => Promise<Segment[]>,
  assets = { saveImageBytes: vi.fn(), registerImage: vi.fn() },
  refuse: (reason: string, name: string) => void = vi.fn(),
) {
  editor = new Editor({
    element: document.createElement("div"),
    extensions: editorExtensions([PasteDrop.configure({ parseSegments: parse, assets, refuse })]),
    content: "<p>前</p>",
  });
  editor.commands.setTextSelection(2);
  return editor;
}

function paste(e: Editor, data: Record<string, string>, files: { type: string; file: File }[] = []) {
  const event = {
    clipboardData: {
      types: Object.keys(data),
      getData: (type: string) => data[type] ?? "",
      items: files.map(({ type, file }) => ({ kind: "file", type, getAsFile: () => file })),
    },
  } as unknown as ClipboardEvent;
  return e.view.someProp("handlePaste", (f) => f(e.view, event, Slice.empty));
}

const deferred = <T,>() => {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
};

describe("pasting text", () => {
  it("turns ruby notation into a ruby mark", async () => {
    const e = open(async () => [{ type: "ruby", text: "漢字", ruby: "かんじ" }, { type: "text", text: "です" }, { type: "text", text: "\n" }]);
    expect(paste(e, { "text/plain": "｜漢字《かんじ》です" })).toBe(true);
    await flush();
    expect(e.getJSON().content).toMatchObject([
      { type: "paragraph", content: [{ type: "text", text: "前" }, { type: "text", text: "漢字", marks: [{ type: "ruby", attrs: { ruby: "かんじ" } }] }, { type: "text", text: "です" }] },
    ]);
  });

  it("keeps markup in the text as characters", async () => {
    const e = open(async () => [{ type: "text", text: "<b>" }, { type: "ruby", text: "太", ruby: "ふと" }, { type: "text", text: "</b>" }]);
    paste(e, { "text/plain": "<b>｜太《ふと》</b>" });
    await flush();
    expect(e.getText()).toBe("前<b>太</b>");
    expect(e.getHTML()).not.toContain("<strong>");
  });

  it("puts the plain text in when the parse fails or loses text", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const e = open(async () => Promise.reject(new Error("down")));
    paste(e, { "text/plain": "｜漢字《かんじ》" });
    await flush();
    expect(error).toHaveBeenCalledWith("[TiptapEditor] Failed to parse ruby text segments:", expect.any(Error));
    expect(e.getText()).toBe("前｜漢字《かんじ》");
    error.mockRestore();
  });

  it("inserts a bare bar or reference mark as it is, without asking the parser", () => {
    const parse = vi.fn();
    const e = open(parse);
    paste(e, { "text/plain": "a|b ※" });
    expect(parse).not.toHaveBeenCalled();
    expect(e.getText()).toBe("前a|b ※");
  });

  it.each([
    ["plain", "a|\n\nb", []],
    ["ruby notation", "｜漢《かん》\n\nb", [{ type: "ruby", text: "漢", ruby: "かん" }, { type: "text", text: "\n\nb\n" }]],
  ])("makes a blank line of %s an empty paragraph", async (_, pasted, segments) => {
    const e = open(async () => segments as Segment[]);
    paste(e, { "text/plain": pasted as string });
    await flush();
    const blocks = e.getJSON().content ?? [];
    expect(blocks.map((block) => block.type)).toEqual(["paragraph", "paragraph", "paragraph"]);
    expect(blocks[1].content).toBeUndefined();
  });

  it("leaves ordinary text to the editor", () => {
    const e = open(vi.fn());
    expect(paste(e, { "text/plain": "ただの文" })).toBeFalsy();
  });
});

describe("pasting pictures", () => {
  it("inserts the pictures in paste order whatever order their saves end in", async () => {
    const first = deferred<AssetMetadata | null>();
    const second = deferred<AssetMetadata | null>();
    const saves = [first, second];
    const saveImageBytes = vi.fn((_bytes: Uint8Array, _extension: string) => saves.shift()!.promise);
    const e = open(vi.fn(), { saveImageBytes, registerImage: vi.fn() });
    expect(paste(e, { "text/plain": "also text" }, [{ type: "image/png", file: picture(PNG, "a") }, { type: "image/jpeg", file: picture(JPEG, "b", "image/jpeg") }])).toBe(true);
    await until(() => saveImageBytes.mock.calls.length === 2);
    expect(saveImageBytes.mock.calls.map((call) => call[1])).toEqual(["png", "jpeg"]);
    second.resolve(record("B"));
    await flush();
    first.resolve(record("A"));
    await flush();
    const images = (e.getJSON().content ?? []).filter((n) => n.type === "image").map((n) => n.attrs?.assetId);
    expect(images).toEqual(["A", "B"]);
    expect(e.getText()).not.toContain("also text");
  });

  it("registers picture addresses and inserts nothing for the others or a failure", async () => {
    const registerImage = vi.fn(async (input: string) => (input.endsWith("bad.png") ? null : record(input)));
    const e = open(vi.fn(), { saveImageBytes: vi.fn(), registerImage });
    expect(paste(e, { "text/uri-list": "https://x/page.html\nhttps://x/bad.png\nhttps://x/good.png", "text/plain": "https://x/page.html" })).toBe(true);
    await flush();
    expect(registerImage.mock.calls.map((c) => c[0])).toEqual(["https://x/bad.png", "https://x/good.png"]);
    expect((e.getJSON().content ?? []).filter((n) => n.type === "image").map((n) => n.attrs?.assetId)).toEqual(["https://x/good.png"]);
  });

  it("skips a failed save and keeps the order of the rest", async () => {
    const inserted: string[] = [];
    await insertInOrder([Promise.resolve(record("1")), Promise.resolve(null), Promise.resolve(record("3"))], (r) => inserted.push(r.id));
    expect(inserted).toEqual(["1", "3"]);
  });
});

describe("dropping files", () => {
  const drop = (e: Editor, files: File[], moved = false) => {
    const event = { clientX: 1, clientY: 1, dataTransfer: { files } } as unknown as DragEvent;
    return e.view.someProp("handleDrop", (f) => f(e.view, event, Slice.empty, moved));
  };

  it("inserts dropped pictures at the drop point in their order and refuses the other files on screen", async () => {
    const saveImageBytes = vi.fn(async (bytes: Uint8Array, extension: string) => record(`${nameIn(bytes, extension === "gif" ? GIF : PNG)}.${extension}`));
    const refuse = vi.fn();
    const e = open(vi.fn(), { saveImageBytes, registerImage: vi.fn() }, refuse);
    e.commands.setContent("<p>一</p><p>二</p>");
    vi.spyOn(e.view, "posAtCoords").mockReturnValue({ pos: 3, inside: -1, affinity: 0 });
    // Claimed even without a picture, so the browser never opens the file instead of the page.
    expect(drop(e, [new File(["a"], "a.txt", { type: "text/plain" })])).toBe(true);
    // Named and typed as pictures, but known by their content.
    const text = new File(["just words"], "fake.png", { type: "image/png" });
    const svg = new File(["<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg'/>"], "d.svg", { type: "image/svg+xml" });
    const huge = picture(PNG, "huge.png");
    Object.defineProperty(huge, "size", { value: 100 * 1024 * 1024 });
    // A picture under a wrong name keeps its own kind.
    const misnamed = picture(GIF, "q", "image/jpeg");
    expect(drop(e, [picture(PNG, "p"), new File(["n"], "n.txt", { type: "text/plain" }), text, svg, huge, misnamed])).toBe(true);
    await until(() => refuse.mock.calls.length === 5 && saveImageBytes.mock.calls.length === 2);
    await flush();
    expect((e.getJSON().content ?? []).map((n) => n.type === "image" ? n.attrs?.assetId : (n.content?.[0] as { text?: string } | undefined)?.text)).toEqual(["一", "p.png", "q.gif", "二"]);
    expect([...refuse.mock.calls].sort()).toEqual([
      ["not_picture", "a.txt"],
      ["not_picture", "fake.png"],
      ["not_picture", "n.txt"],
      ["svg", "d.svg"],
      ["too_large", "huge.png"],
    ]);
  });

  it("leaves a move inside the editor to the editor", () => {
    const e = open(vi.fn());
    expect(drop(e, [picture(PNG, "p.png")], true)).toBeFalsy();
  });
});
