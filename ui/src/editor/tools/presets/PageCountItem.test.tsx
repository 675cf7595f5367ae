// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { Provider } from "jotai";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "../../../base/i18n";
import { activeCallIdAtom, selectedCallIdsAtom } from "../../../base/settings/settingsAtoms";
import { projectStore } from "../../../base/state/stores";
import { ctxActiveBindAtom, ctxActiveNodeIdAtom, ctxAssetsAtom } from "../../../project/contextAtoms";
import { editorLastSaveAtom, editorStore } from "../../context/editorStore";
import { PageCountItem } from "./PageCountItem";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../../shell", async (original) => ({ ...(await original<object>()), invoke }));

function openNode(type: string, path: string) {
  projectStore.set(ctxAssetsAtom, { a1: { id: "a1", asset_type: type, path, title: "一" } });
  projectStore.set(ctxActiveBindAtom, { id: "b1", nodes: { n1: { asset_id: "a1" } } } as never);
  projectStore.set(ctxActiveNodeIdAtom, { nodeId: "n1", uuid: "u1" });
}

const show = () =>
  render(
    <Provider store={projectStore}>
      <PageCountItem />
    </Provider>,
  );

beforeEach(() => {
  invoke.mockReset();
  invoke.mockResolvedValue(2);
});
afterEach(cleanup);

describe("the page count item", () => {
  it("shows the active contest's pages and follows saves", async () => {
    projectStore.set(selectedCallIdsAtom, ["call_a", "call_b"]);
    projectStore.set(activeCallIdAtom, "call_a");
    openNode("text", "nodes/one.json");
    show();
    expect(await screen.findByRole("option", { name: "2ページ（40字 ✕ 28行）" })).toBeTruthy();
    expect(screen.getByRole("option", { name: "公募B（40字 ✕ 40行）" })).toBeTruthy();
    expect(invoke).toHaveBeenCalledWith("calculate_node_pages", { relPath: "nodes/one.json", charsPerLine: 40, linesPerPage: 28 });
    invoke.mockResolvedValue(3);
    await act(async () => editorStore.set(editorLastSaveAtom, (old) => ({ ...old, count: old.count + 1, updated: true })));
    expect(await screen.findByRole("option", { name: "3ページ（40字 ✕ 28行）" })).toBeTruthy();
  });

  it("a save that leaves the count as it was draws nothing again", async () => {
    projectStore.set(selectedCallIdsAtom, ["call_a"]);
    projectStore.set(activeCallIdAtom, "call_a");
    openNode("text", "nodes/one.json");
    let commits = 0;
    render(
      <Profiler id="pages" onRender={() => void (commits += 1)}>
        <Provider store={projectStore}>
          <PageCountItem />
        </Provider>
      </Profiler>,
    );
    expect(await screen.findByRole("option", { name: "2ページ（40字 ✕ 28行）" })).toBeTruthy();
    const settled = commits;
    const asked = invoke.mock.calls.length;
    await act(async () => editorStore.set(editorLastSaveAtom, (old) => ({ ...old, count: old.count + 1, updated: true })));
    expect(invoke.mock.calls.length).toBe(asked + 1);
    expect(commits).toBe(settled);
  });

  it("counts in the manuscript's own units in English too, short enough for the bar", async () => {
    projectStore.set(selectedCallIdsAtom, ["call_a", "call_b"]);
    projectStore.set(activeCallIdAtom, "call_a");
    openNode("text", "nodes/one.json");
    await i18n.changeLanguage("en");
    try {
      show();
      expect(await screen.findByRole("option", { name: "2ページ（40字 ✕ 28行）" })).toBeTruthy();
      expect(screen.getByRole("option", { name: /（40字 ✕ 40行）$/ })).toBeTruthy();
    } finally {
      await i18n.changeLanguage("ja");
    }
  });

  it("shows 0 for a picture without asking the core", async () => {
    projectStore.set(selectedCallIdsAtom, ["call_a"]);
    projectStore.set(activeCallIdAtom, "call_a");
    openNode("image", "assets/p.png");
    show();
    expect(await screen.findByRole("option", { name: "0ページ（40字 ✕ 28行）" })).toBeTruthy();
    expect(invoke).not.toHaveBeenCalled();
  });

  it("asks the writer to choose a contest when none is selected", () => {
    projectStore.set(selectedCallIdsAtom, []);
    projectStore.set(activeCallIdAtom, null);
    show();
    expect(screen.getByTestId("page-count").textContent).toBe("環境設定から公募を設定してください");
  });
});
