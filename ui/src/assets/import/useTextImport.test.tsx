// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { projectStore } from "../../base/state/stores";
import { ctxPathAtom } from "../../project/contextAtoms";
import { useTextImport } from "./useTextImport";

const steps: string[] = [];
vi.mock("../../shell", () => ({
  isInShell: () => true,
  invoke: vi.fn(async (name: string) => {
    steps.push(name);
    if (name === "analyze_txt_file") return { format: "Plain Text", section_count: 1, title: null, author: null };
    return { bind_id: "b2", node_id: "n1" };
  }),
}));
vi.mock("../../base/kit/nativeDialogs", () => ({
  NativeDialogs: { open: async () => "/books/a.txt", message: async () => undefined },
  singlePath: (answer: unknown) => answer as string,
}));
vi.mock("../../project/ProjectProvider", () => ({
  useServices: () => ({ storage: { loadAssets: async () => ({ assets: {} }), loadBind: async (id: string) => ({ id, name: id, nodes: {}, edges: [] }) } }),
  useProjectControllers: () => ({
    notifyAssetsUpdated: () => undefined,
    switchBind: async (id: string) => void steps.push(`switch ${id}`),
    openNode: async (id: string) => void steps.push(`open ${id}`),
  }),
}));
vi.mock("../../project/useFsmMirror", () => ({ gotoPanel: async (panel: string) => void steps.push(`panel ${panel}`) }));

describe("a text import", () => {
  it("opens the imported chapter in its bind and brings the editor to the front", async () => {
    projectStore.set(ctxPathAtom, "/novel");
    const { result } = renderHook(() => useTextImport());
    await act(() => result.current.start());
    expect(steps).toEqual(["analyze_txt_file", "import_txt_file", "switch b2", "open n1", "panel Main"]);
  });
});
