import type { BindRecord, Storage } from "../shell/gateway";
import { activation } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import {
  ctxActiveBindAtom,
  ctxActiveCallIdAtom,
  ctxActiveNodeIdAtom,
  ctxAssetsAtom,
  ctxBindsAtom,
  ctxPathAtom,
  ctxSelectedCallIdsAtom,
  ctxTrushBindAtom,
  ctxTrushReadyAtom,
} from "./contextAtoms";

// The project context's controllers, apart from React so that the gateway
// and the tests drive them alike.

export const TRASH_BIND_ID = "trush";

export interface ProjectPayload {
  path: string;
  assets: Record<string, Record<string, unknown>>;
  binds: BindRecord[];
  activeBind: BindRecord | null;
  initialNodeId: string | null;
}

export interface Controllers {
  openNode(nodeId: string | null): Promise<void>;
  switchBind(bindId: string): Promise<void>;
  closeProject(): void;
  notifyBindUpdated(bind: BindRecord): void;
  notifyAssetsUpdated(assets: Record<string, Record<string, unknown>>): void;
  setSelectedCallIds(ids: string[]): void;
  setActiveCallId(id: string | null): void;
}

export interface ControllerHandle {
  openNode(nodeId: string | null): Promise<void>;
  provideProject(payload: ProjectPayload): void;
  clearProject(): void;
}

export interface ControllerRef {
  current: ControllerHandle | null;
}

export const idleControllers: Controllers = Object.freeze({
  openNode: async () => undefined,
  switchBind: async () => undefined,
  closeProject: () => undefined,
  notifyBindUpdated: () => undefined,
  notifyAssetsUpdated: () => undefined,
  setSelectedCallIds: () => undefined,
  setActiveCallId: () => undefined,
});

// Saves the active text node before another one is shown; the save
// coordination installs the real one.
export type Flush = () => Promise<void>;

export function createProjectContext(
  storage: Storage,
  onControllers: (controllers: Controllers) => void,
  flushBeforeSwitch: Flush = async () => undefined,
  store = projectStore,
) {
  let chain: Promise<void> = Promise.resolve();
  let generation = 0;

  const openStep = async (nodeId: string | null) => {
    const active = store.get(ctxActiveNodeIdAtom);
    if (active.nodeId === nodeId) return;
    if (active.nodeId !== null) await flushBeforeSwitch();
    store.set(ctxActiveNodeIdAtom, activation(nodeId));
  };

  const openNode = (nodeId: string | null): Promise<void> => {
    const step = chain.then(() => openStep(nodeId));
    chain = step.catch(() => undefined);
    return step;
  };

  const clearProject = () => {
    generation += 1;
    store.set(ctxPathAtom, null);
    store.set(ctxAssetsAtom, {});
    store.set(ctxBindsAtom, []);
    store.set(ctxActiveBindAtom, null);
    store.set(ctxActiveNodeIdAtom, { nodeId: null, uuid: "" });
    store.set(ctxTrushBindAtom, null);
    store.set(ctxTrushReadyAtom, false);
    onControllers(idleControllers);
  };

  const controllers: Controllers = {
    openNode,
    switchBind: async (bindId) => {
      if (store.get(ctxActiveNodeIdAtom).nodeId !== null) await flushBeforeSwitch();
      const bind = store.get(ctxBindsAtom).find((b) => b.id === bindId) ?? (await storage.loadBind(bindId));
      store.set(ctxActiveBindAtom, bind);
      store.set(ctxActiveNodeIdAtom, { nodeId: null, uuid: "" });
    },
    closeProject: clearProject,
    notifyBindUpdated: (bind) => {
      const binds = store.get(ctxBindsAtom);
      if (!binds.some((b) => b.id === bind.id)) return;
      store.set(
        ctxBindsAtom,
        binds.map((b) => (b.id === bind.id ? bind : b)),
      );
      if (store.get(ctxActiveBindAtom)?.id === bind.id) store.set(ctxActiveBindAtom, bind);
    },
    notifyAssetsUpdated: (assets) => store.set(ctxAssetsAtom, assets),
    setSelectedCallIds: (ids) => store.set(ctxSelectedCallIdsAtom, ids),
    setActiveCallId: (id) => store.set(ctxActiveCallIdAtom, id),
  };

  const provideProject = (payload: ProjectPayload) => {
    generation += 1;
    const mine = generation;
    store.set(ctxPathAtom, payload.path);
    store.set(ctxAssetsAtom, payload.assets);
    store.set(ctxBindsAtom, payload.binds);
    store.set(ctxActiveBindAtom, payload.activeBind);
    store.set(ctxActiveNodeIdAtom, activation(payload.initialNodeId));
    store.set(ctxTrushBindAtom, null);
    store.set(ctxTrushReadyAtom, false);
    storage.loadBind(TRASH_BIND_ID).then(
      (bind) => {
        // A trash bind that arrives after another project took over is not
        // this one's.
        if (mine !== generation) return;
        store.set(ctxTrushBindAtom, bind);
        store.set(ctxTrushReadyAtom, true);
      },
      () => undefined,
    );
    onControllers(controllers);
  };

  const handle: ControllerHandle = { openNode, provideProject, clearProject };
  return { handle, controllers };
}
