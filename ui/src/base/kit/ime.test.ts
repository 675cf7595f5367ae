import { describe, expect, it } from "vitest";
import { isComposingKey, isSubmitKey, submitKeyHint } from "./ime";

describe("submitting without breaking input-method composition", () => {
  it.each([
    [{ key: "Enter", ctrlKey: true, metaKey: false }, true],
    [{ key: "Enter", ctrlKey: false, metaKey: true }, true],
    [{ key: "Enter", ctrlKey: false, metaKey: false }, false],
    [{ key: "a", ctrlKey: true, metaKey: false }, false],
  ])("%j is a submit key: %s", (event, submit) => expect(isSubmitKey(event)).toBe(submit));

  it.each([
    [{ isComposing: false, keyCode: 13 }, false, false],
    [{ isComposing: true, keyCode: 13 }, false, true],
    [{ isComposing: false, keyCode: 229 }, false, true],
    [{ isComposing: false, keyCode: 13 }, true, true],
  ])("%j with a composition running in the field (%s) is composing: %s", (event, running, composing) =>
    expect(isComposingKey(event, running)).toBe(composing),
  );

  it("hints the platform's keys", () => {
    expect(submitKeyHint("MacIntel")).toBe("⌘⏎");
    expect(submitKeyHint("Linux x86_64")).toBe("Ctrl+Enter");
  });
});
