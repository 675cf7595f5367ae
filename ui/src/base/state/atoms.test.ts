import { createStore } from "jotai";
import { describe, expect, it } from "vitest";
import { activeNodeIdAtom, baseActiveNodeIdAtom, forgetAssetsAtom, nodeEditBufferAtom, nodeLoadCacheAtom } from "./atoms";

describe("the node atoms", () => {
  it("make a fresh activation for every write, also of the same id", () => {
    const store = createStore();
    store.set(activeNodeIdAtom, "n1");
    const first = store.get(baseActiveNodeIdAtom);
    store.set(activeNodeIdAtom, "n1");
    const second = store.get(baseActiveNodeIdAtom);
    expect(store.get(activeNodeIdAtom)).toBe("n1");
    expect(first.uuid).not.toBe("");
    expect(second.uuid).not.toBe(first.uuid);
    store.set(activeNodeIdAtom, null);
    expect(store.get(baseActiveNodeIdAtom)).toEqual({ nodeId: null, uuid: "" });
  });

  it("forget deleted assets in both caches and keep the others", () => {
    const store = createStore();
    const doc = { type: "doc", content: [] };
    store.set(nodeLoadCacheAtom, { a: doc, b: doc });
    store.set(nodeEditBufferAtom, { a: doc, c: doc });
    store.set(forgetAssetsAtom, ["a"]);
    expect(Object.keys(store.get(nodeLoadCacheAtom))).toEqual(["b"]);
    expect(Object.keys(store.get(nodeEditBufferAtom))).toEqual(["c"]);
  });
});
