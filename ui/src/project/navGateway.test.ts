import { describe, expect, it, vi } from "vitest";
import { MockBackendService, MockSessionService, type BindRecord, type Services } from "../shell/gateway";
import { projectStore } from "../base/state/stores";
import { repairRequestAtom } from "./dialogs/repairRequest";
import { NavGateway } from "./navGateway";
import type { ControllerRef, ProjectPayload } from "./projectContext";

function setup(opts: { last: string | null; holder: string | null; failBind?: string; filled?: string[] }) {
  const backend = new MockBackendService();
  backend.findBindContainingNode = vi.fn(async () => (opts.holder ? { id: opts.holder, name: opts.holder } : null));
  const session = new MockSessionService();
  session.getLastNodeId = async () => opts.last;
  const services: Services = {
    backend,
    session,
    storage: {
      loadAssets: async () => ({ assets: { a1: { id: "a1" } } }),
      listBinds: async () => [
        { id: "b1", name: "one" },
        { id: "b2", name: "two" },
      ],
      loadBind: async (id) => {
        if (id === opts.failBind) throw new Error("broken bind");
        return { id, name: id, nodes: (opts.filled ?? ["b1", "b2"]).includes(id) ? { n: { id: "n" } } : {} } as BindRecord;
      },
    },
  };
  const provided: ProjectPayload[] = [];
  const ref: ControllerRef = {
    current: { openNode: vi.fn(async () => undefined), provideProject: (p) => void provided.push(p), clearProject: vi.fn() },
  };
  return { backend, gateway: new NavGateway(services, ref), provided, ref };
}

describe("NavGateway", () => {
  it.each([
    ["no last node", { last: null, holder: null }, "b1", null],
    ["a last node in the second bind", { last: "n2", holder: "b2" }, "b2", "n2"],
    ["a last node in no bind", { last: "n3", holder: null }, "b1", "n3"],
    ["a holder that was not loaded", { last: "n4", holder: "b9" }, "b1", "n4"],
    ["an empty first bind beside one holding a book", { last: null, holder: null, filled: ["b2"] }, "b2", null],
    ["two empty binds", { last: null, holder: null, filled: [] }, "b1", null],
    ["a last node in the empty first bind's neighbour", { last: "n2", holder: "b1", filled: ["b2"] }, "b1", "n2"],
  ])("opens a project with %s", async (_name, opts, bindId, nodeId) => {
    const { gateway, provided } = setup(opts);
    await gateway.ready("/p");
    expect(provided).toHaveLength(1);
    expect(provided[0].activeBind?.id).toBe(bindId);
    expect(provided[0].initialNodeId).toBe(nodeId);
    expect(provided[0].binds.map((b) => b.id)).toEqual(["b1", "b2"]);
    expect(provided[0].assets).toEqual({ a1: { id: "a1" } });
  });

  it("asks for every bind and the last node's bind at once, not one after another", async () => {
    const { backend, gateway, provided } = setup({ last: "n2", holder: "b2" });
    const asked: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const loadBind = async (id: string) => (asked.push(id), await gate, { id, name: id, nodes: {} } as BindRecord);
    (gateway as unknown as { services: Services }).services.storage.loadBind = loadBind;
    const ready = gateway.ready("/p");
    await vi.waitFor(() => expect(asked).toEqual(["b1", "b2"]));
    expect(backend.findBindContainingNode).toHaveBeenCalledWith("n2");
    release();
    await ready;
    expect(provided[0].binds.map((b) => b.id)).toEqual(["b1", "b2"]);
    expect(provided[0].activeBind?.id).toBe("b2");
  });

  // The core serves them in the order asked: the records of a long book,
  // asked first, would hold up the list and every bind behind them.
  it("asks for the asset records after the list and every bind", async () => {
    const { gateway, provided } = setup({ last: null, holder: null });
    const storage = (gateway as unknown as { services: Services }).services.storage;
    const asked: string[] = [];
    const { loadAssets, listBinds, loadBind } = { ...storage };
    storage.loadAssets = () => (asked.push("assets"), loadAssets());
    storage.listBinds = () => (asked.push("list"), listBinds());
    storage.loadBind = (id) => (asked.push(id), loadBind(id));
    await gateway.ready("/p");
    expect(asked).toEqual(["list", "b1", "b2", "assets"]);
    expect(provided[0].assets).toEqual({ a1: { id: "a1" } });
  });

  it("provides nothing when a bind fails to load", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { gateway, provided } = setup({ last: null, holder: null, failBind: "b2" });
    await gateway.ready("/p");
    expect(provided).toEqual([]);
    expect(error).toHaveBeenCalledWith("[NavGateway] Failed to handle project-io-fully-ready:", expect.any(Error));
    error.mockRestore();
  });

  // A damaged asset record fails the open project's reading of them: the
  // project goes the load road again for its repair dialog, but only when the
  // check finds a damaged file (a road that fails again would loop).
  it.each([
    ["a damaged file", 1, "/p"],
    ["every file sound", 0, null],
  ])("a failed reading with %s", async (_case, issues, request) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    projectStore.set(repairRequestAtom, null);
    const { backend, gateway, provided } = setup({ last: null, holder: null });
    (gateway as unknown as { services: Services }).services.storage.loadAssets = () => Promise.reject(new Error("Invalid JSON"));
    backend.checkProjectData = vi.fn(async () => ({ issues_found: issues }));
    await gateway.ready("/p");
    expect(provided).toEqual([]);
    expect(backend.checkProjectData).toHaveBeenCalledWith("/p");
    expect(projectStore.get(repairRequestAtom)).toBe(request);
    projectStore.set(repairRequestAtom, null);
    error.mockRestore();
  });

  it("follows the core's events until disposed", async () => {
    const { backend, gateway, ref } = setup({ last: null, holder: null });
    await gateway.start();
    backend.emit("nav-open-node", { nodeId: "n7" });
    backend.emit("project-io-closed", null);
    expect(ref.current!.openNode).toHaveBeenCalledWith("n7");
    expect(ref.current!.clearProject).toHaveBeenCalledTimes(1);
    gateway.dispose();
    backend.emit("project-io-closed", null);
    expect(ref.current!.clearProject).toHaveBeenCalledTimes(1);
  });
});
