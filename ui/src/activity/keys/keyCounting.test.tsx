// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { afterEach, describe, expect, it, vi } from "vitest";
import { keyProvider, RhythmProviders, useKeyProvider, useProviderSelector } from "../providers";
import { RhythmProvider, type RhythmBridge } from "./rhythmProvider";
import { ActivityTracker } from "./activityTracker";
import { KeyProvider } from "./keyProvider";
import { keyCounting } from "./keyCounting";

function editorWith(extension: ReturnType<typeof ActivityTracker.configure>) {
  const editor = new Editor({ element: document.createElement("div"), extensions: [StarterKit, extension], content: "<p>本文</p>" });
  const press = (key: string, init: KeyboardEventInit = {}) =>
    editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  return { editor, press };
}

afterEach(() => vi.restoreAllMocks());

describe("the key-press plugin", () => {
  it.each([
    ["a held key counts its first press only", [["a"], ["a", { repeat: true }], ["a", { repeat: true }]], 1],
    ["Shift alone counts", [["Shift"]], 1],
    ["arrows, Backspace and Enter count", [["ArrowLeft"], ["Backspace"], ["Enter"]], 3],
    ["presses during composition count", [["Process", { isComposing: true }], ["Process", { isComposing: true }]], 2],
  ] as [string, [string, KeyboardEventInit?][], number][])("%s", (_name, keys, strokes) => {
    const onKeystroke = vi.fn();
    const { editor, press } = editorWith(ActivityTracker.configure({ onKeystroke }));
    for (const [key, init] of keys) press(key, init);
    expect(onKeystroke).toHaveBeenCalledTimes(strokes);
    expect(onKeystroke.mock.calls.every(([count]) => count === 1)).toBe(true);
    editor.destroy();
  });

  it("leaves the key to the editor even when the callback throws", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { editor, press } = editorWith(
      ActivityTracker.configure({
        onKeystroke: () => {
          throw new Error("boom");
        },
      }),
    );
    const event = new KeyboardEvent("keydown", { key: "a", bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(event);
    press("b");
    expect(event.defaultPrevented).toBe(false);
    expect(error).toHaveBeenCalledWith("[ActivityTracker] Callback error:", expect.any(Error));
    editor.destroy();
  });
});

describe("reporting presses to the core", () => {
  it("sends one press of the editor's project, with no key identity, and does not wait", () => {
    const push = vi.spyOn(keyProvider, "incrementKeys").mockReturnValue(new Promise(() => undefined));
    const { editor, press } = editorWith(keyCounting("p-1"));
    press("x");
    press("y");
    expect(push.mock.calls).toEqual([
      ["p-1", 1, "TiptapEditor"],
      ["p-1", 1, "TiptapEditor"],
    ]);
    editor.destroy();
  });

  it("without a project sends nothing and warns once per key", () => {
    const push = vi.spyOn(keyProvider, "incrementKeys");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { editor, press } = editorWith(keyCounting(null));
    press("a");
    press("b");
    expect(push).not.toHaveBeenCalled();
    expect(warn.mock.calls).toEqual([
      ["[TiptapEditor] Skipping incrementKeys because currentProjectId is null"],
      ["[TiptapEditor] Skipping incrementKeys because currentProjectId is null"],
    ]);
    editor.destroy();
  });

  it("a refused press is logged and the next one is sent again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const invoke = vi.fn().mockRejectedValueOnce(new Error("shutting down")).mockResolvedValue(null);
    const bridge: RhythmBridge = { invoke, listen: () => () => undefined };
    const keys = new KeyProvider(() => bridge);
    await expect(keys.incrementKeys("p-1")).resolves.toBeUndefined();
    await keys.incrementKeys("p-1", 1, "TiptapEditor");
    expect(invoke.mock.calls).toEqual([
      ["wr_push_key", { projectId: "p-1", count: 1, debugTempId: "unknown" }],
      ["wr_push_key", { projectId: "p-1", count: 1, debugTempId: "TiptapEditor" }],
    ]);
  });
});

describe("provider hooks", () => {
  it("refuse a view outside the page's providers", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    function Orphan() {
      useKeyProvider();
      return null;
    }
    expect(() => render(<Orphan />)).toThrow("useKeyProvider must be used within AppProviders");
  });

  it("re-render a selecting view only when its value changes", () => {
    const provider = new (class extends RhythmProvider {
      value = 1;
      other = 0;
    })();
    let renders = 0;
    function View() {
      renders++;
      return <span>{useProviderSelector(provider, (p) => p.value)}</span>;
    }
    const view = render(
      <RhythmProviders>
        <View />
      </RhythmProviders>,
    );
    const before = renders;
    act(() => {
      provider.other = 5;
      provider.notify();
    });
    expect(renders).toBe(before);
    act(() => {
      provider.value = 2;
      provider.notify();
    });
    expect(view.container.textContent).toBe("2");
  });
});
