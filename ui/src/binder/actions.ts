import { useMemo } from "react";
import { Log } from "../base/logging/logger";
import { forgetAssetsAtom, nodeEditBufferAtom, nodeLoadCacheAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import {
  ctxActiveBindAtom,
  ctxActiveNodeIdAtom,
  ctxAssetsAtom,
  ctxBindsAtom,
  ctxPathAtom,
  ctxTrushBindAtom,
  ctxTrushReadyAtom,
} from "../project/contextAtoms";
import type { BindRecord } from "../shell/gateway";
import { useProjectControllers } from "../project/ProjectProvider";
import type { Controllers } from "../project/projectContext";
import { enqueue } from "../project/save/writeQueue";
import { v7 as uuidv7 } from "uuid";
import { bindRedoStackAtom, bindUndoStackAtom } from "./atoms";
import * as core from "./calls";
import { recalculatePrimaryAssetIds } from "./model/bindShape";
import type { DropProjection } from "./model/dropProjection";
import {
  assetIdsOf,
  bindIntoTrash,
  MoveInsideItself,
  moveBetweenBinds,
  repairStructure as repairedBind,
  restoreVersion,
  trashGroup,
  trashSelf,
  unreferencedDocuments,
  withExportState,
} from "./model/edits";
import { subtreeOf } from "./model/tree";
import { emptyTrash as emptyTrashBind, TRASH_ID, type ProjectBind } from "./model/types";

// The operations that change binds. The page's atoms change at once; the
// writes follow on the project's one queue, in the order the operations ran.

type Store = typeof projectStore;
const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));
// The context keeps binds in its looser record shape.
const rec = (bind: ProjectBind) => bind as unknown as BindRecord;
const EMPTY_DOC = { type: "doc", content: [{ type: "paragraph" }] };

export function createBindActions(controllers: Controllers, store: Store = projectStore) {
  const path = () => store.get(ctxPathAtom);
  const active = () => store.get(ctxActiveBindAtom) as unknown as ProjectBind | null;
  const trash = () => (store.get(ctxTrushBindAtom) as unknown as ProjectBind | null) ?? emptyTrashBind();
  const queue = <T>(task: () => Promise<T>) => enqueue(path()!, task);

  const show = (bind: ProjectBind) => {
    store.set(ctxActiveBindAtom, rec(bind));
    controllers.notifyBindUpdated(rec(bind));
  };
  const announce = (bind: ProjectBind) => {
    if (bind.id === TRASH_ID) store.set(ctxTrushBindAtom, rec(bind));
    else if (active()?.id === bind.id) show(bind);
    else controllers.notifyBindUpdated(rec(bind));
  };
  const record = () => {
    const bind = active();
    if (bind === null) return;
    store.set(bindUndoStackAtom, [...store.get(bindUndoStackAtom), bind]);
    store.set(bindRedoStackAtom, []);
  };
  const closeIfRemoved = (removed: readonly string[]) => {
    const open = store.get(ctxActiveNodeIdAtom).nodeId;
    if (open !== null && removed.includes(open)) void controllers.openNode(null);
  };
  const bindById = (bindId: string, loaded?: Record<string, ProjectBind>): ProjectBind | null => {
    if (bindId === TRASH_ID) return trash();
    if (active()?.id === bindId) return active();
    return loaded?.[bindId] ?? (store.get(ctxBindsAtom).find((b) => b.id === bindId) as unknown as ProjectBind | undefined) ?? null;
  };
  const saveQuietly = (bind: ProjectBind, failure: string) =>
    void queue(() => core.saveBind(bind)).catch((error) => Log.error("UiBinderMigrationFailed", failure + describe(error)));

  const actions = {
    async addNode(title: string, nodeType: string, parentId?: string | null, bindId?: string | null, assetId?: string | null) {
      if (path() === null) return undefined;
      const target = bindId ?? active()?.id ?? null;
      try {
        const reply = await queue(() =>
          core.addNodeCall({ title, nodeType, parentId: parentId ?? null, bindId: target, assetIdArg: assetId ?? null }),
        );
        const assets = { ...store.get(ctxAssetsAtom), [reply.asset_id]: reply.new_asset as unknown as Record<string, unknown> };
        controllers.notifyAssetsUpdated(assets);
        const bind = recalculatePrimaryAssetIds(reply.updated_bind);
        store.set(nodeLoadCacheAtom, { ...store.get(nodeLoadCacheAtom), [reply.asset_id]: EMPTY_DOC });
        store.set(nodeEditBufferAtom, { ...store.get(nodeEditBufferAtom), [reply.asset_id]: EMPTY_DOC });
        if (target === null || target === active()?.id) {
          show(bind);
          await controllers.openNode(reply.vnode_id);
        } else {
          announce(bind);
        }
        return { vnodeId: reply.vnode_id, assetId: reply.asset_id, updatedBind: bind };
      } catch (error) {
        Log.error("UiBinderCreateFailed", `Failed to add node: ${describe(error)}`);
        throw error;
      }
    },

    async reorderNodes(activeId: string, overId: string | null, newParentId: string | null, isMovingDown?: boolean) {
      const bind = active();
      if (path() === null || bind === null) return undefined;
      record();
      try {
        const next = await queue(() =>
          core.reorderNodesCall({
            activeId,
            overId,
            newParentId,
            bindId: bind.id,
            isMovingDownArg: isMovingDown ?? null,
          }),
        );
        show(next);
        return next;
      } catch (error) {
        Log.error("UiBinderMoveInvalid", `Failed to reorder nodes: ${describe(error)}`);
        throw error;
      }
    },

    deleteNode(nodeId: string, mode: "self" | "group" = "self", given?: ProjectBind) {
      const bind = given ?? active();
      if (path() === null || bind === null || !store.get(ctxTrushReadyAtom)) return undefined;
      if (bind.id === active()?.id) record();
      const moved = mode === "group" ? trashGroup(bind, trash(), nodeId) : trashSelf(bind, trash(), nodeId);
      announce(moved.bind);
      store.set(ctxTrushBindAtom, rec(moved.trash));
      closeIfRemoved(moved.removed);
      const failure = mode === "group" ? "Failed to delete node group: " : "Failed to delete node: ";
      void queue(async () => {
        // The trash as this move left it: a crash between two queued moves
        // never leaves a node both in its bind's file and in the trash's.
        await core.saveBind(moved.bind);
        await core.saveBind(moved.trash);
      }).catch((error) => Log.error("UiBinderDeleteFailed", failure + describe(error)));
      return moved.bind;
    },

    async renameNode(assetId: string, newTitle: string) {
      if (path() === null) return;
      try {
        await queue(() => core.renameNodeCall(assetId, newTitle));
        const assets = store.get(ctxAssetsAtom);
        const record = assets[assetId];
        if (record !== undefined) {
          controllers.notifyAssetsUpdated({
            ...assets,
            [assetId]: { ...record, title: newTitle, updated_at: new Date().toISOString() },
          });
        }
      } catch (error) {
        Log.error("UiAssetRenameFailed", `Failed to rename node: ${describe(error)}`);
      }
    },

    // Whether a chapter node counts as a chapter or a section. The record
    // changes on screen at once; the write and the reload follow on the queue,
    // and a failed write is logged while the changed kind stays shown.
    changeHierarchySubtype(assetId: string, subtype: "chapter" | "section") {
      const record = store.get(ctxAssetsAtom)[assetId];
      if (path() === null || record === undefined) return Promise.resolve();
      const meta = record.meta !== null && typeof record.meta === "object" ? (record.meta as Record<string, unknown>) : {};
      const asset = { ...record, meta: { ...meta, subtype }, updated_at: new Date().toISOString() };
      controllers.notifyAssetsUpdated({ ...store.get(ctxAssetsAtom), [assetId]: asset });
      return queue(async () => {
        await core.saveAssetCall(asset);
        const reply = await core.loadAssetsCall();
        controllers.notifyAssetsUpdated(reply.assets as unknown as Record<string, Record<string, unknown>>);
      }).catch((error) => Log.error("UiError", `Failed to save asset subtype: ${describe(error)}`));
    },

    // `given`: a bind other than the active one, as the multi-bind workspace
    // shows it; the changed bind is returned for the caller to show.
    changeExportState(nodeId: string, state: string, given?: ProjectBind) {
      const bind = given ?? active();
      if (path() === null || bind === null) return undefined;
      const next = withExportState(bind, nodeId, state);
      announce(next);
      saveQuietly(next, "Failed to save export state: ");
      return next;
    },

    repairStructure() {
      const bind = active();
      if (path() === null || bind === null) return null;
      const repaired = repairedBind(bind);
      if (repaired === null) return null;
      Log.warn("UiBinderLoadFailed", `Bind ${bind.id}: hung ${repaired.repaired.length} unreachable nodes under the top level: ${repaired.repaired.join(", ")}`);
      show(repaired.bind);
      saveQuietly(repaired.bind, "Failed to save repaired bind: ");
      return repaired.bind;
    },

    async createBind(name: string) {
      if (path() === null) return undefined;
      const bind: ProjectBind = { id: uuidv7(), name, nodes: {}, edges: [], primary_asset_ids: [] };
      try {
        await queue(() => core.saveBind(bind));
        store.set(ctxBindsAtom, [...store.get(ctxBindsAtom), rec(bind)]);
        return bind;
      } catch (error) {
        Log.error("UiBinderCreateFailed", `Failed to create bind: ${describe(error)}`);
        throw error;
      }
    },

    async deleteBind(bindId: string) {
      if (path() === null || !store.get(ctxTrushReadyAtom)) return;
      let bind: ProjectBind;
      try {
        bind = await core.loadBind(bindId);
      } catch (error) {
        Log.error("UiBinderDeleteFailed", `Failed to load bind for deletion: ${describe(error)}`);
        return;
      }
      const nextTrash = bindIntoTrash(bind, trash());
      store.set(ctxTrushBindAtom, rec(nextTrash));
      store.set(
        ctxBindsAtom,
        store.get(ctxBindsAtom).filter((b) => b.id !== bindId),
      );
      closeIfRemoved(Object.keys(bind.nodes));
      await queue(async () => {
        await core.saveBind(nextTrash);
        await core.deleteBindFile(bindId);
      }).catch((error) => Log.error("UiBinderDeleteFailed", `Failed during deleteBind IO operations: ${describe(error)}`));
    },

    async moveNodeBetweenBinds(
      nodeId: string,
      sourceId: string,
      targetId: string,
      projection: Pick<DropProjection, "parentId" | "logicalOverId" | "isMovingDown">,
      loaded: Record<string, ProjectBind>,
    ) {
      const source = bindById(sourceId, loaded);
      const target = bindById(targetId, loaded);
      if (path() === null || source === null || target === null) return undefined;
      if ((sourceId === TRASH_ID || targetId === TRASH_ID) && !store.get(ctxTrushReadyAtom)) return undefined;
      let moved;
      try {
        moved = moveBetweenBinds(nodeId, source, target, projection);
      } catch (error) {
        if (error instanceof MoveInsideItself) {
          Log.warn("UiBinderMoveInvalid", error.message);
          return undefined;
        }
        throw error;
      }
      announce(moved.source);
      if (moved.target !== moved.source) announce(moved.target);
      if (sourceId !== targetId && sourceId !== TRASH_ID) closeIfRemoved(targetId === TRASH_ID ? subtreeOf(moved.target, nodeId) : []);
      try {
        await queue(async () => {
          await core.saveBind(moved.source);
          if (moved.target !== moved.source) await core.saveBind(moved.target);
        });
      } catch (error) {
        Log.error("UiBinderMigrationFailed", `Migration failed: ${describe(error)}`);
        throw error;
      }
      return { updatedSourceBind: moved.source, updatedTargetBind: moved.target };
    },

    undo() {
      const bind = active();
      const stack = store.get(bindUndoStackAtom);
      if (path() === null || bind === null || stack.length === 0) return;
      const version = restoreVersion(bind, stack[stack.length - 1], trash());
      store.set(bindUndoStackAtom, stack.slice(0, -1));
      store.set(bindRedoStackAtom, [...store.get(bindRedoStackAtom), bind]);
      show(version);
      saveQuietly(version, "Failed to save bind after undo: ");
    },

    redo() {
      const bind = active();
      const stack = store.get(bindRedoStackAtom);
      if (path() === null || bind === null || stack.length === 0) return;
      const version = restoreVersion(bind, stack[stack.length - 1], trash());
      store.set(bindRedoStackAtom, stack.slice(0, -1));
      store.set(bindUndoStackAtom, [...store.get(bindUndoStackAtom), bind]);
      show(version);
      saveQuietly(version, "Failed to save bind after redo: ");
    },

    async emptyTrash() {
      if (path() === null || !store.get(ctxTrushReadyAtom)) return;
      await queue(async () => {
        const before = trash();
        const noted = assetIdsOf(before, Object.keys(before.nodes));
        const report = await core.emptyTrashCall();
        const empty = emptyTrashBind();
        await core.saveBind(empty);
        store.set(ctxTrushBindAtom, rec(empty));
        const binds = store.get(ctxBindsAtom) as unknown as ProjectBind[];
        const doomed = unreferencedDocuments(noted, [...binds, active() ?? empty, empty], store.get(ctxAssetsAtom)).filter(
          (id) => !report.removed.includes(id),
        );
        for (const id of doomed) await core.deleteAssetCall(id);
        const assets = await core.loadAssetsCall();
        controllers.notifyAssetsUpdated(assets.assets as unknown as Record<string, Record<string, unknown>>);
        store.set(forgetAssetsAtom, [...report.removed, ...doomed]);
      }).catch((error) => {
        Log.error("UiBinderDeleteAssetFailed", `Failed to empty trash: ${describe(error)}`);
        throw error;
      });
    },

    async deleteNodeInTrash(nodeId: string) {
      if (path() === null || !store.get(ctxTrushReadyAtom)) return;
      await queue(async () => {
        const before = trash();
        const ids = subtreeOf(before, nodeId);
        const idSet = new Set(ids);
        const after: ProjectBind = recalculatePrimaryAssetIds({
          ...before,
          nodes: Object.fromEntries(Object.entries(before.nodes).filter(([id]) => !idSet.has(id))),
          edges: before.edges.filter((e) => !idSet.has(e.child)),
        });
        const binds = store.get(ctxBindsAtom) as unknown as ProjectBind[];
        const doomed = unreferencedDocuments(assetIdsOf(before, ids), [...binds, active() ?? after, after], store.get(ctxAssetsAtom));
        for (const id of doomed) await core.deleteAssetCall(id);
        const assets = { ...store.get(ctxAssetsAtom) };
        for (const id of doomed) delete assets[id];
        controllers.notifyAssetsUpdated(assets);
        store.set(forgetAssetsAtom, doomed);
        await core.saveBind(after);
        store.set(ctxTrushBindAtom, rec(after));
        closeIfRemoved(ids);
      }).catch((error) => {
        Log.error("UiBinderDeleteAssetFailed", `Failed to delete node in trash: ${describe(error)}`);
        throw error;
      });
    },
  };
  return actions;
}

export type BindActions = ReturnType<typeof createBindActions>;

export function useBindActions(): BindActions {
  const controllers = useProjectControllers();
  return useMemo(() => createBindActions(controllers), [controllers]);
}
