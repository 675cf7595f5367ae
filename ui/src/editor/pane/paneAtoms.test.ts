import { createStore } from "jotai";
import { describe, expect, it } from "vitest";
import { committedTitle, isReadOnlyNode, isTypewriterModeAtom, isZenModeAtom, zenModeToggleAtom } from "./paneAtoms";

describe("the editor pane's rules", () => {
  it.each([
    ["第一章", "序", "第一章"],
    ["第一\n章", "序", "第一 章"],
    ["  第一   章  ", "序", "第一 章"],
    ["   ", "序", ""],
    [" 序 ", "序", null],
  ])("title %j over %j commits %j", (typed, stored, committed) => {
    expect(committedTitle(typed, stored)).toBe(committed);
  });

  it.each([
    [false, "bind-1", false],
    [true, "bind-1", true],
    [false, "trush", true],
  ])("trashed %s in bind %s is read-only: %s", (trashed, bind, readOnly) => {
    expect(isReadOnlyNode(trashed, bind)).toBe(readOnly);
  });

  it("typewriter mode is on from the start; zen mode turns it on and leaves it on when switched off", () => {
    const store = createStore();
    expect(store.get(isTypewriterModeAtom)).toBe(true);
    store.set(isTypewriterModeAtom, false);
    store.set(zenModeToggleAtom, (on) => !on);
    expect([store.get(isZenModeAtom), store.get(isTypewriterModeAtom)]).toEqual([true, true]);
    store.set(zenModeToggleAtom, false);
    expect([store.get(isZenModeAtom), store.get(isTypewriterModeAtom)]).toEqual([false, true]);
  });
});
