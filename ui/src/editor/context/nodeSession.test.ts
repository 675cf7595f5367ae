import { createStore } from "jotai";
import { Log } from "../../base/logging/logger";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { editorEditBufferAtom, editorErrorDetailsAtom, editorSaveErrorAtom, editorSaveStatusAtom, type EditorDocument } from "./editorStore";
import { createNodeSession, type NodeAsset, type NodeCommands } from "./nodeSession";

const doc = (word: string): EditorDocument => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: word }] }] });
const asset = (id: string, type = "text"): NodeAsset => ({ id, path: `nodes/${id}.json`, type, title: id, isTrashed: false });

// A core that keeps node files as JSON text and, like the real one, writes
// only when the content differs.
function fakeCore(files: Record<string, string>) {
  const writes: string[] = [];
  const commands: NodeCommands = {
    checkNodeData: async () => ({ issues_found: 0 }),
    loadNodeContent: async (path) => JSON.parse(files[path]),
    saveNodeContent: async (path, document) => {
      const text = JSON.stringify(document);
      if (files[path] === text) return false;
      files[path] = text;
      writes.push(path);
      return true;
    },
    getLogInfo: async () => ({ log_file_path: "/logs/current.log", log_content: "log" }),
    selectErrorPanel: vi.fn(async () => undefined),
  };
  return { commands, writes, files };
}

describe("a node's load and save", () => {
  it.each([["text"], ["cjk"]])("saving an unchanged %s document gives true at most once, then false", async (type) => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")) });
    const session = createNodeSession("a", core.commands, createStore());
    await session.load(asset("a", type));
    expect(session.view().content).toEqual(doc("あ"));
    const answers = [await session.save(), await session.save(), await session.save()];
    expect(answers.filter(Boolean).length).toBeLessThanOrEqual(1);
    expect(answers.slice(1)).toEqual([false, false]);
  });

  it("never sends back a text nothing was typed into, so a change made to the file elsewhere stays", async () => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")) });
    const store = createStore();
    const session = createNodeSession("a", core.commands, store);
    await session.load(asset("a"));
    // A recovery copy restored under the open editor.
    core.files["nodes/a.json"] = JSON.stringify(doc("戻した一文"));
    expect(await session.save()).toBe(false);
    expect(core.files["nodes/a.json"]).toBe(JSON.stringify(doc("戻した一文")));
    expect(store.get(editorSaveStatusAtom)).toBe("saved");
    // What is typed afterwards is saved as ever.
    session.updateContent(doc("打った"));
    expect(await session.save()).toBe(true);
    expect(core.writes).toEqual(["nodes/a.json"]);
  });

  it("sends only the changed blocks against the document the core keeps, and the whole one when it keeps another", async () => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")) });
    // A core keeping the blocks of the one document it saved last by name.
    let keptName: string | null = null;
    let keptBlocks: unknown[] = [];
    const sent: string[] = [];
    let full = false;
    const keep = (version: string | undefined, blocks: unknown[]) => {
      keptName = version ?? null;
      keptBlocks = blocks;
    };
    const commands: NodeCommands = {
      ...core.commands,
      saveNodeContent: async (path, document, version) => {
        sent.push("whole");
        if (full) throw new Error("No space left on device");
        const written = await core.commands.saveNodeContent(path, document);
        keep(version, document.content as unknown[]);
        return written;
      },
      saveNodeChanges: async (path, base, version, changes) => {
        sent.push(`changes ${JSON.stringify(changes)}`);
        if (base !== keptName) return null;
        if (full) throw new Error("No space left on device");
        const blocks = changes.flatMap((change) => (Array.isArray(change) ? keptBlocks.slice(change[0], change[1]) : [change]));
        const written = await core.commands.saveNodeContent(path, { type: "doc", content: blocks });
        keep(version, blocks);
        return written;
      },
    };
    const session = createNodeSession("a", commands, createStore());
    await session.load(asset("a"));
    const first = doc("あ").content as unknown[];
    const second = { type: "paragraph", content: [{ type: "text", text: "い" }] };
    session.updateContent({ type: "doc", content: [...first, second] });
    expect(await session.save()).toBe(true);
    session.updateContent({ type: "doc", content: [...first, second, second] });
    expect(await session.save()).toBe(true);
    // A failed save leaves the core's document as it was, and so the next
    // save's changes.
    full = true;
    const third = { type: "paragraph", content: [{ type: "text", text: "う" }] };
    session.updateContent({ type: "doc", content: [third, ...first] });
    await expect(session.save()).rejects.toThrow("No space");
    full = false;
    expect(await session.save()).toBe(true);
    // The core keeps another document now: the whole one goes.
    keptName = "another page's";
    session.updateContent({ type: "doc", content: [third] });
    expect(await session.save()).toBe(true);
    expect(sent).toEqual([
      "whole",
      'changes [[0,2],[1,2]]',
      `changes ${JSON.stringify([third, [0, 1]])}`,
      `changes ${JSON.stringify([third, [0, 1]])}`,
      'changes [[0,1]]',
      "whole",
    ]);
    expect(JSON.parse(core.files["nodes/a.json"])).toEqual({ type: "doc", content: [third] });
  });

  // The whole document goes on the first save, the changed blocks after it;
  // a command may fail as it is called or by its answer.
  it.each([
    ["whole", "answers"],
    ["changes", "answers"],
    ["whole", "throws"],
    ["changes", "throws"],
  ])("%s: the text leaves the page before the page shows the save or logs it; a command that %s a failure shows it at once", async (kind, failing) => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")) });
    const store = createStore();
    const info = vi.spyOn(Log, "info");
    const seen: string[] = [];
    let fail = false;
    const called = (name: string) => {
      seen.push(`${name} ${store.get(editorSaveStatusAtom)} ${info.mock.calls.length}`);
      if (fail && failing === "throws") throw new Error("socket closed");
      if (fail) return Promise.reject(new Error("disk full"));
      return null;
    };
    const commands: NodeCommands = {
      ...core.commands,
      saveNodeContent: (path, document) => called("whole") ?? core.commands.saveNodeContent(path, document),
      saveNodeChanges: (path) => called("changes") ?? core.commands.saveNodeContent(path, doc("い")),
    };
    const session = createNodeSession("a", commands, store);
    await session.load(asset("a"));
    if (kind === "changes") {
      session.updateContent(doc("う"));
      expect(await session.save()).toBe(true);
      seen.length = 0;
    }
    info.mockClear();
    session.markChanged();
    session.updateContent(doc("い"));
    expect(await session.save()).toBe(true);
    expect(seen).toEqual([`${kind} dirty 0`]);
    expect(store.get(editorSaveStatusAtom)).toBe("saved");
    fail = true;
    session.updateContent(doc("え"));
    await expect(session.save()).rejects.toThrow();
    expect(store.get(editorSaveStatusAtom)).toBe("failed");
    info.mockRestore();
  });

  it("editing A and then opening B never writes A's text to B, whatever A hands over late", async () => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")), "nodes/b.json": JSON.stringify(doc("い")) });
    const store = createStore();
    const a = createNodeSession("a", core.commands, store);
    await a.load(asset("a"));
    a.updateContent(doc("あ typed"));
    let finishB!: () => void;
    const bLoaded = new Promise<void>((resolve) => (finishB = resolve));
    const b = createNodeSession("b", { ...core.commands, loadNodeContent: async (path) => (await bLoaded, JSON.parse(core.files[path])) }, store);
    const loading = b.load(asset("b"));
    // The editor of A hands over once more while it goes away.
    a.updateContent(doc("あ late"));
    a.dispose();
    expect(await b.save()).toBe(false);
    finishB();
    await loading;
    await b.save();
    expect(JSON.parse(core.files["nodes/b.json"])).toEqual(doc("い"));
    expect(store.get(editorEditBufferAtom)).toEqual(doc("い"));
  });

  it("the first key makes the node unsaved, a save makes it saved; a failed save says so with its reason until one succeeds", async () => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")) });
    const store = createStore();
    const session = createNodeSession("a", core.commands, store);
    await session.load(asset("a"));
    expect(store.get(editorSaveStatusAtom)).toBe("saved");
    expect(session.pending()).toBeNull();
    session.markChanged();
    expect(store.get(editorSaveStatusAtom)).toBe("dirty");
    session.updateContent(doc("あい"));
    // A key typed while the save is under way keeps the node unsaved after it.
    const saving = session.save();
    session.markChanged();
    expect(await saving).toBe(true);
    expect(store.get(editorSaveStatusAtom)).toBe("dirty");
    session.updateContent(doc("あい"));
    await session.save();
    expect(store.get(editorSaveStatusAtom)).toBe("saved");
    session.updateContent(doc("あいう"));
    expect(session.pending()).toEqual({ path: "nodes/a.json", content: doc("あいう") });
    const write = core.commands.saveNodeContent;
    core.commands.saveNodeContent = async () => {
      throw new Error("No space left on device");
    };
    await expect(session.save()).rejects.toThrow("No space left on device");
    expect(store.get(editorSaveStatusAtom)).toBe("failed");
    expect(store.get(editorSaveErrorAtom)).toBe("No space left on device");
    session.markChanged();
    expect(store.get(editorSaveStatusAtom)).toBe("failed");
    core.commands.saveNodeContent = write;
    session.updateContent(doc("あいうえ"));
    expect(await session.save()).toBe(true);
    expect([store.get(editorSaveStatusAtom), store.get(editorSaveErrorAtom), session.pending()]).toEqual(["saved", null, null]);
    expect(JSON.parse(core.files["nodes/a.json"])).toEqual(doc("あいうえ"));
  });

  it.each([["image"], ["chapter"]])("a %s node loads nothing", async (type) => {
    const core = fakeCore({});
    const load = vi.spyOn(core.commands, "loadNodeContent");
    const session = createNodeSession("c", core.commands, createStore());
    await session.load(asset("c", type));
    expect(load).not.toHaveBeenCalled();
    expect(session.view().content).toBeNull();
    expect(await session.save()).toBe(false);
  });

  it("a node whose data check finds issues opens the repair dialog and loads no text", async () => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")) });
    core.commands.checkNodeData = async () => ({ issues_found: 2 });
    const session = createNodeSession("a", core.commands, createStore());
    await session.load(asset("a"));
    expect(session.view()).toMatchObject({ content: null, isRepairDialogOpen: true, repairReport: { issues_found: 2 } });
    expect(await session.save()).toBe(false);
    // Once repaired, the next load finds the node sound and shows its text.
    core.commands.checkNodeData = async () => ({ issues_found: 0 });
    await session.reload();
    expect(session.view()).toMatchObject({ content: doc("あ"), isRepairDialogOpen: false, repairReport: null });
  });

  it("a failed load records the details for the error panel and leaves the buffer empty", async () => {
    const core = fakeCore({});
    const store = createStore();
    const session = createNodeSession("a", { ...core.commands, loadNodeContent: async () => Promise.reject(new Error("broken")) }, store);
    await session.load(asset("a"));
    expect(store.get(editorErrorDetailsAtom)).toMatchObject({ title: "Text Load Failed", nodeName: "a", assetId: "a", logFilePath: "/logs/current.log" });
    expect(JSON.parse(store.get(editorErrorDetailsAtom)!.assetJson)).toEqual({ path: "nodes/a.json", asset_type: "text", title: "a", is_trashed: false });
    expect(core.commands.selectErrorPanel).toHaveBeenCalledTimes(1);
    expect(await session.save()).toBe(false);
  });
});

describe("the load timer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gives up a load after 10 s: a late answer never fills the editor", async () => {
    const core = fakeCore({ "nodes/a.json": JSON.stringify(doc("あ")) });
    let answer!: (value: EditorDocument) => void;
    const session = createNodeSession("a", { ...core.commands, loadNodeContent: () => new Promise((resolve) => (answer = resolve)) }, createStore());
    const loading = session.load(asset("a"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(core.commands.selectErrorPanel).toHaveBeenCalledTimes(1);
    expect(session.view().isLoading).toBe(false);
    answer(doc("late"));
    await loading;
    expect(session.view().content).toBeNull();
    expect(await session.save()).toBe(false);
  });
});
