import type { BindRecord, Services } from "../shell/gateway";
import type { ControllerRef } from "./projectContext";

// Turns the core's project events into changes of the project context.
export class NavGateway {
  private unlistenFns: Array<() => void> = [];

  constructor(
    private readonly services: Services,
    private readonly controllerRef: ControllerRef,
  ) {}

  async start(): Promise<void> {
    const { backend } = this.services;
    this.unlistenFns.push(
      await backend.listen("project-io-fully-ready", (payload) => {
        const path = (payload as { path?: unknown } | null)?.path;
        if (typeof path === "string") void this.ready(path);
      }),
    );
    this.unlistenFns.push(
      await backend.listen("nav-open-node", (payload) => {
        const nodeId = (payload as { nodeId?: unknown } | null)?.nodeId;
        if (typeof nodeId === "string") this.controllerRef.current?.openNode(nodeId).catch(() => undefined);
      }),
    );
    this.unlistenFns.push(await backend.listen("project-io-closed", () => this.controllerRef.current?.clearProject()));
  }

  dispose(): void {
    for (const unlisten of this.unlistenFns) unlisten();
    this.unlistenFns = [];
  }

  async ready(path: string): Promise<void> {
    const { storage, session, backend } = this.services;
    try {
      const [table, list, lastNodeId] = await Promise.all([
        storage.loadAssets(),
        storage.listBinds(),
        session.getLastNodeId(path),
      ]);
      const binds: BindRecord[] = [];
      for (const entry of list) binds.push(await storage.loadBind(entry.id));
      let activeBind = binds[0] ?? null;
      if (lastNodeId !== null && binds.length > 0) {
        const holder = await backend.findBindContainingNode(lastNodeId);
        const found = holder ? binds.find((b) => b.id === holder.id) : undefined;
        if (found) activeBind = found;
      }
      this.controllerRef.current?.provideProject({
        path,
        assets: table.assets,
        binds,
        activeBind,
        initialNodeId: lastNodeId,
      });
    } catch (error) {
      console.error("[NavGateway] Failed to handle project-io-fully-ready:", error);
    }
  }
}
