import { projectStore } from "../base/state/stores";
import type { BindRecord, Services } from "../shell/gateway";
import { repairRequestAtom } from "./dialogs/repairRequest";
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
      // The core reads its files one request after another: the list of
      // binds first, then every bind, and the asset records after them, so
      // that a tall bind is made ready for the page while the thousands of
      // records of a long book are still being read (asked before, they hold
      // up the list and every bind behind them). The bind holding the last
      // node is asked beside them: the binder waits for all of them.
      const last = session.getLastNodeId(path);
      // Its failure is taken below, once the list is in.
      last.catch(() => undefined);
      const list = await storage.listBinds();
      const binds = Promise.all(list.map((entry) => storage.loadBind(entry.id)));
      const table = storage.loadAssets();
      const [loaded, holder, lastNodeId, { assets }]: [BindRecord[], { id: string } | null, string | null, Awaited<typeof table>] = await Promise.all([
        binds,
        last.then((id) => (id !== null && list.length > 0 ? backend.findBindContainingNode(id) : null)),
        last,
        table,
      ]);
      const found = holder ? loaded.find((b) => b.id === holder.id) : undefined;
      const activeBind = found ?? openingBind(loaded);
      this.controllerRef.current?.provideProject({
        path,
        assets,
        binds: loaded,
        activeBind,
        initialNodeId: lastNodeId,
      });
    } catch (error) {
      console.error("[NavGateway] Failed to handle project-io-fully-ready:", error);
      await this.repairIfDamaged(path);
    }
  }

  // The check before the open leaves the asset records to the reading above,
  // which a damaged one fails: the project then goes the load road again,
  // whose check shows the repair dialog before anything is repaired or
  // written. A failure with every file sound stays a logged failure.
  private async repairIfDamaged(path: string): Promise<void> {
    try {
      const report = (await this.services.backend.checkProjectData(path)) as { issues_found?: number } | null;
      if ((report?.issues_found ?? 0) > 0) projectStore.set(repairRequestAtom, path);
    } catch (error) {
      console.error("[NavGateway] Failed to check the project's files:", error);
    }
  }
}
