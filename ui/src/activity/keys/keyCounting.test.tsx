// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { afterEach, describe, expect, it, vi } from "vitest";
import { keyProvider, RhythmProviders, useKeyProvider, useProviderSelector } from "../providers";
import { RhythmProvider } from "./rhythmProvider";
import { ActivityTracker } from "./activityTracker";
import { KEY_BATCH_MAX, KEY_BATCH_MS, KeyProvider } from "./keyProvider";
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
    ["a paste by the keyboard counts its two presses", [["Control"], ["v", { ctrlKey: true }]], 2],
    ["an undo by the keyboard counts its two presses", [["Control"], ["z", { ctrlKey: true }]], 2],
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

});

// A clock the test moves by hand; the batch timer fires only when told.
function manualClock() {
  let time = 0;
  let due: (() => void) | null = null;
  return {
    now: () => time,
    later: (run: () => void) => ((due = run), 1),
    cancel: () => void (due = null),
    at: (ms: number) => void (time = ms),
    fire: () => {
      const run = due;
      due = null;
      run?.();
    },
    armed: () => due !== null,
  };
}

function batching(invoke = vi.fn().mockResolvedValue(null)) {
  const clock = manualClock();
  const keys = new KeyProvider(() => ({ invoke, listen: () => () => undefined }), clock);
  return { clock, keys, invoke };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("sending presses in batches", () => {
  it("sends the presses of a short while in one call, each with its age, and none before", async () => {
    const { clock, keys, invoke } = batching();
    for (const at of [0, 40, 100]) {
      clock.at(at);
      void keys.incrementKeys("p-1", 1, "TiptapEditor");
    }
    clock.at(KEY_BATCH_MS);
    await settled();
    expect(invoke).not.toHaveBeenCalled();
    clock.fire();
    await settled();
    expect(invoke.mock.calls).toEqual([["wr_push_keys", { projectId: "p-1", agesMs: [500, 460, 400], debugTempId: "TiptapEditor" }]]);
    expect(clock.armed()).toBe(false);
  });

  it("sends at once what another project's press or a full batch would mix or overfill", async () => {
    const { keys, invoke } = batching();
    void keys.incrementKeys("p-1", 2, "TiptapEditor");
    void keys.incrementKeys("p-2", 1, "TiptapEditor");
    await settled();
    expect(invoke.mock.calls.map(([, args]) => [args.projectId, args.agesMs.length])).toEqual([["p-1", 2]]);
    for (let i = 1; i < KEY_BATCH_MAX; i++) void keys.incrementKeys("p-2", 1, "TiptapEditor");
    await settled();
    expect(invoke.mock.calls.map(([, args]) => [args.projectId, args.agesMs.length])).toEqual([
      ["p-1", 2],
      ["p-2", KEY_BATCH_MAX],
    ]);
  });

  it("sends one batch after another, the ages taken when each leaves", async () => {
    let answer = () => undefined as void;
    const invoke = vi
      .fn()
      .mockImplementationOnce(() => new Promise<void>((resolve) => (answer = resolve)))
      .mockResolvedValue(null);
    const { clock, keys } = batching(invoke);
    void keys.incrementKeys("p-1");
    void keys.flush();
    clock.at(10);
    void keys.incrementKeys("p-1");
    const second = keys.flush();
    await settled();
    expect(invoke).toHaveBeenCalledTimes(1);
    clock.at(500);
    answer();
    await second;
    expect(invoke.mock.calls[1]).toEqual(["wr_push_keys", { projectId: "p-1", agesMs: [490], debugTempId: "unknown" }]);
  });

  it("the console follows each batch by its count and project, never its keys", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => undefined);
    const { keys } = batching(vi.fn().mockResolvedValue(null));
    void keys.incrementKeys("p-1", 3, "TiptapEditor");
    await keys.flush();
    expect(debug.mock.calls).toEqual([["[KeyProvider] incrementKeys: p-1, count: 3, from: TiptapEditor"], ["[KeyProvider] wr_push_keys succeeded"]]);
  });

  it("a refused batch is logged, its presses answered, and the next one is sent again", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { keys, invoke } = batching(vi.fn().mockRejectedValueOnce(new Error("shutting down")).mockResolvedValue(null));
    const first = keys.incrementKeys("p-1");
    void keys.flush();
    await expect(first).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith("[KeyProvider] Key presses not counted (a batch of 1, wr_push_keys):", expect.any(Error));
    void keys.incrementKeys("p-1");
    await keys.flush();
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["the window loses focus", (w: Window) => w.dispatchEvent(new Event("blur"))],
    ["the page is unloaded", (w: Window) => w.dispatchEvent(new Event("pagehide"))],
    [
      "the page is hidden",
      (w: Window) => {
        Object.defineProperty(w.document, "visibilityState", { value: "hidden", configurable: true });
        w.document.dispatchEvent(new Event("visibilitychange"));
        Object.defineProperty(w.document, "visibilityState", { value: "visible", configurable: true });
      },
    ],
  ] as [string, (w: Window) => void][])("sends the waiting presses when %s", async (_name, leave) => {
    const { keys, invoke } = batching();
    const stop = keys.watchPage(window);
    void keys.incrementKeys("p-1");
    leave(window);
    await settled();
    expect(invoke).toHaveBeenCalledTimes(1);
    stop();
    void keys.incrementKeys("p-1");
    leave(window);
    await settled();
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("the editor sends the waiting presses when its text loses focus or it is taken down", () => {
    const flush = vi.spyOn(keyProvider, "flush").mockResolvedValue(undefined);
    vi.spyOn(keyProvider, "incrementKeys").mockResolvedValue(undefined);
    const { editor } = editorWith(keyCounting("p-1"));
    editor.view.dom.dispatchEvent(new FocusEvent("blur"));
    expect(flush).toHaveBeenCalledTimes(1);
    editor.destroy();
    expect(flush).toHaveBeenCalledTimes(2);
  });

  it("the exit waits for the waiting presses to be sent, and never vetoes", async () => {
    const { keys, invoke } = batching();
    void keys.incrementKeys("p-1");
    await expect(keys.onBeforeExit()).resolves.toBe(true);
    expect(invoke).toHaveBeenCalledTimes(1);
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
