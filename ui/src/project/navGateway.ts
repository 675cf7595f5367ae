import type { BindRecord, Services } from "../shell/gateway";
import type { ControllerRef } from "./projectContext";

// Turns the core's project events into changes of the project context.
// The bind a project opens on when no last node names one: the first, unless
// it is empty while another holds nodes. A book imported from the command
// line sits in a bind of its own beside the new project's empty main bind,
// and the writer should meet the book, not an empty page.
export function openingBind(binds: readonly BindRecord[]): BindRecord | null {
  const hasNodes = (bind: BindRecord) => bind.id !== "trush" && Object.keys(bind.nodes ?? {}).length > 0;
  if (binds.length === 0 || hasNodes(binds[0])) return binds[0] ?? null;
  return binds.find(hasNodes) ?? binds[0];
}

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
      // Every bind is asked for at once, and the bind holding the last node
      // beside them: a tall bind takes the core a good part of a second, and
      // the editor waits for all of them.
      const [binds, holder]: [BindRecord[], { id: string } | null] = await Promise.all([
        Promise.all(list.map((entry) => storage.loadBind(entry.id))),
        lastNodeId !== null && list.length > 0 ? backend.findBindContainingNode(lastNodeId) : Promise.resolve(null),
      ]);
      const found = holder ? binds.find((b) => b.id === holder.id) : undefined;
      const activeBind = found ?? openingBind(binds);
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
