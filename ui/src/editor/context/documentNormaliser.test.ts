import { describe, expect, it, vi } from "vitest";
import { normaliseDocument } from "./documentNormaliser";

const doc = (...content: unknown[]) => ({ type: "doc", content });
const para = (...content: unknown[]) => ({ type: "paragraph", content });

describe("documentNormaliser", () => {
  it.each([
    ["a value that is no object", "text", "text"],
    ["an empty text node", doc(para({ type: "text", text: "" }, { type: "text", text: "a" })), doc(para({ type: "text", text: "a" }))],
    ["empty entries", doc(null, para(null, { type: "text", text: "a" })), doc(para({ type: "text", text: "a" }))],
    [
      "a ruby without a reading keeps its text",
      doc(para({ type: "text", text: "漢字", marks: [{ type: "ruby", attrs: { ruby: "" } }, { type: "bold" }] })),
      doc(para({ type: "text", text: "漢字", marks: [{ type: "bold" }] })),
    ],
    [
      "a text left without marks loses the key",
      doc(para({ type: "text", text: "字", marks: [{ type: "ruby" }, null] })),
      doc(para({ type: "text", text: "字" })),
    ],
    ["left alignment is the default", doc({ type: "paragraph", attrs: { textAlign: "left" } }), doc({ type: "paragraph" })],
    ["centre stays", doc({ type: "paragraph", attrs: { textAlign: "center", id: "i" } }), doc({ type: "paragraph", attrs: { textAlign: "center", id: "i" } })],
    [
      "an image without its asset",
      doc({ type: "image", attrs: { assetId: null } }, { type: "image", attrs: { assetId: "a" } }),
      doc({ type: "image", attrs: { assetId: "a" } }),
    ],
  ])("%s", (_, input, output) => {
    expect(normaliseDocument(input, () => undefined)).toEqual(output);
  });

  it("never drops a character, and warns once per normalisation", () => {
    const words = ["一", "二", "三"];
    const input = doc(...words.map((w) => para({ type: "text", text: w, marks: [{ type: "ruby", attrs: { ruby: "" } }] })));
    const warn = vi.fn();
    const out = normaliseDocument(input, warn);
    expect(JSON.stringify(out).match(/[一二三]/g)).toEqual(words);
    expect(warn.mock.calls).toEqual([["Ruby mark stripped: missing ruby attribute"]]);
  });

  it("leaves its input as it was", () => {
    const input = doc({ type: "paragraph", attrs: { textAlign: "left" }, content: [{ type: "text", text: "" }] });
    const copy = structuredClone(input);
    normaliseDocument(input, () => undefined);
    expect(input).toEqual(copy);
  });
});
