import { describe, expect, it } from "vitest";
import { mergeTexts } from "./shape";

describe("mergeTexts", () => {
  it("adds an area's keys, deeply, and keeps the common text on a clash", () => {
    const clashes: string[] = [];
    const merged = mergeTexts(
      { common: { save: "保存" }, sidebar: { binder: "バインダー" } },
      { sidebar: { trash: "ゴミ箱", binder: "別" }, common: "x", binder: { add: "追加" } },
      clashes,
    );
    expect(merged).toEqual({ common: { save: "保存" }, sidebar: { binder: "バインダー", trash: "ゴミ箱" }, binder: { add: "追加" } });
    expect(clashes).toEqual(["sidebar.binder", "common"]);
  });
});
