import { CoreRejection, invoke, invokeLong, isInShell, listen } from "./index";
import type { FsmDefinition, RuntimeSnapshot, SystemDefinition } from "./commandTypes";

// The page's wrappers of the project, machine and session commands. In the
// program they call the core; a page opened without the bridge (the
// development server) gets in-memory replacements that answer alike.

export type Wrapped<T> = { status: "ok"; data: T } | { status: "error"; error: string };

// The core's refusals come back as values; an error raised in the page
// itself is a fault and is passed on.
export async function wrapCommandResult<T>(call: () => Promise<T>): Promise<Wrapped<T>> {
  try {
    return { status: "ok", data: await call() };
  } catch (error) {
    if (error instanceof CoreRejection) return { status: "error", error: error.message };
    if (error instanceof Error) throw error;
    return { status: "error", error: String(error) };
  }
}

export const diagnosticsApi = {
  getSystemDefinition: () => wrapCommandResult(() => invoke<SystemDefinition>("get_system_definition")),
  getRuntimeSnapshot: () => wrapCommandResult(() => invoke<RuntimeSnapshot>("get_runtime_snapshot")),
};

export interface BindSummary {
  id: string;
  name: string;
}

export interface BindRecord {
  id: string;
  name: string;
  nodes: Record<string, unknown>;
  edges?: unknown;
  primary_asset_ids?: string[];
  [key: string]: unknown;
}

export interface AssetTable {
  assets: Record<string, Record<string, unknown>>;
}

export type Handler = (payload: unknown) => void;

export interface Backend {
  openProject(path: string): Promise<unknown>;
  closeProject(): Promise<void>;
  checkMigrationNeeded(path: string): Promise<unknown>;
  migrateProject(path: string): Promise<void>;
  checkProjectData(path: string): Promise<unknown>;
  lockProject(path: string): Promise<void>;
  unlockProject(): Promise<void>;
  addToRecent(name: string, path: string): Promise<void>;
  findBindContainingNode(nodeId: string): Promise<BindSummary | null>;
  sendFsmEvent(fsmId: string, event: string): Promise<void>;
  sendUiPanelEvent(event: string): Promise<void>;
  sendEditorEvent(event: string): Promise<void>;
  sendProjectLoadEvent(event: string): Promise<void>;
  getFsmState(fsmId: string): Promise<string | null>;
  getFsmDefinition(fsmId: string): Promise<FsmDefinition | null>;
  getSystemDefinition(): Promise<SystemDefinition | null>;
  listen(event: string, handler: Handler): Promise<() => void>;
  updateMenuLabels(lang: string): Promise<void>;
  getStartupTimestamps(): Promise<[number, number]>;
}

export interface Storage {
  listBinds(): Promise<BindSummary[]>;
  loadBind(bindId: string): Promise<BindRecord>;
  loadAssets(): Promise<AssetTable>;
}

export interface Session {
  getLastNodeId(path: string): Promise<string | null>;
  updateLastNodeId(path: string, nodeId: string): Promise<void>;
}

export interface Services {
  backend: Backend;
  storage: Storage;
  session: Session;
}

const nothing = async () => undefined;

export class BackendService implements Backend {
  openProject = (path: string) => invoke("cmd_open_project", { path });
  closeProject = () => invoke<void>("cmd_close_project");
  checkMigrationNeeded = (path: string) => invoke("cmd_check_migration_needed", { path });
  migrateProject = async (path: string) => void (await invoke("cmd_migrate_project", { path }));
  checkProjectData = (path: string) => invoke("check_project_data", { path });
  lockProject = async (path: string) => void (await invoke("cmd_lock_project", { path }));
  unlockProject = async () => void (await invoke("cmd_unlock_project"));
  addToRecent = async (name: string, path: string) => void (await invoke("add_to_recent", { name, path }));
  findBindContainingNode = (nodeId: string) =>
    invoke<BindSummary | null>("cmd_find_bind_containing_node", { nodeId });
  sendFsmEvent = async (fsmId: string, event: string) => void (await invoke("send_fsm_event", { fsmId, event }));
  sendUiPanelEvent = (event: string) => this.sendFsmEvent("ui_panel", event);
  sendEditorEvent = (event: string) => this.sendFsmEvent("editor", event);
  sendProjectLoadEvent = (event: string) => this.sendFsmEvent("project_io", event);
  getFsmState = (fsmId: string) => invoke<string | null>("get_fsm_state", { fsmId });
  getFsmDefinition = (fsmId: string) => invoke<FsmDefinition | null>("get_fsm_definition", { fsmId });
  getSystemDefinition = async () => {
    const wrapped = await diagnosticsApi.getSystemDefinition();
    return wrapped.status === "ok" ? wrapped.data : null;
  };
  listen = async (event: string, handler: Handler) => listen(event, handler);
  updateMenuLabels = async (lang: string) => void (await invoke("update_menu_labels", { lang }));
  getStartupTimestamps = () => invoke<[number, number]>("get_startup_timestamps");
}

export class StorageService implements Storage {
  listBinds = () => invoke<BindSummary[]>("cmd_list_binds");
  loadBind = (bindId: string) => invokeLong<BindRecord>("cmd_load_bind", { bindId });
  loadAssets = () => invokeLong<AssetTable>("cmd_load_assets");
}

interface RecentEntry {
  path: string;
  last_node_id?: string | null;
}

export class SessionService implements Session {
  async getLastNodeId(path: string): Promise<string | null> {
    try {
      const recent = await invoke<RecentEntry[]>("get_recent_projects");
      return recent.find((entry) => entry.path === path)?.last_node_id ?? null;
    } catch {
      return null;
    }
  }
  updateLastNodeId = async (path: string, nodeId: string) =>
    void (await invoke("update_recent_node", { path, nodeId }));
}

export class MockBackendService implements Backend {
  private handlers = new Map<string, Set<Handler>>();
  openProject = async () => {
    const now = new Date().toISOString();
    return { id: "mock-project-id", name: "Mock Project", version: "1.0.0", created_at: now, updated_at: now };
  };
  closeProject = nothing;
  checkMigrationNeeded = async () => null;
  migrateProject = nothing;
  checkProjectData = async () => ({ issues_found: 0 });
  lockProject = nothing;
  unlockProject = nothing;
  addToRecent = nothing;
  findBindContainingNode: Backend["findBindContainingNode"] = async () => null;
  sendFsmEvent: Backend["sendFsmEvent"] = nothing;
  sendUiPanelEvent = nothing;
  sendEditorEvent = nothing;
  sendProjectLoadEvent = nothing;
  getFsmState: Backend["getFsmState"] = async () => null;
  getFsmDefinition: Backend["getFsmDefinition"] = async () => null;
  getSystemDefinition: Backend["getSystemDefinition"] = async () => null;
  listen = async (event: string, handler: Handler) => {
    let set = this.handlers.get(event);
    if (set === undefined) this.handlers.set(event, (set = new Set()));
    set.add(handler);
    return () => void set.delete(handler);
  };
  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.handlers.get(event) ?? [])]) handler(payload);
  }
  updateMenuLabels = nothing;
  getStartupTimestamps = async (): Promise<[number, number]> => [0, 0];
}

export class MockStorageService implements Storage {
  private binds = new Map<string, BindRecord>([["mock-bind-id", { id: "mock-bind-id", name: "Mock Bind", nodes: {} }]]);
  listBinds = async () => [...this.binds.values()].map(({ id, name }) => ({ id, name }));
  loadBind = async (bindId: string) => {
    const bind = this.binds.get(bindId);
    if (bind === undefined) throw new Error(`MockStorageService: bind not found: ${bindId}`);
    return bind;
  };
  loadAssets = async () => ({ assets: {} });
}

export class MockSessionService implements Session {
  private last = new Map<string, string>();
  getLastNodeId: Session["getLastNodeId"] = async (path) => this.last.get(path) ?? null;
  updateLastNodeId = async (path: string, nodeId: string) => void this.last.set(path, nodeId);
}

export function createServices(inShell: boolean = isInShell()): Services {
  return inShell
    ? { backend: new BackendService(), storage: new StorageService(), session: new SessionService() }
    : { backend: new MockBackendService(), storage: new MockStorageService(), session: new MockSessionService() };
}
