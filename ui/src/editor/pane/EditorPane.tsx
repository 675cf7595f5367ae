import { useAtomValue, useSetAtom } from "jotai";
import { Minimize2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../../base/logging/logger";
import { projectStateAtom } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { atomChanges, paintAttribute, usePainted } from "../../base/state/usePainted";
import { ctxActiveBindAtom, ctxAssetsAtom, ctxPathAtom } from "../../project/contextAtoms";
import { enqueue, executeProtocol, registerBeforeSwitchFlush, registerExitSaveHandler, registerSaveShortcut } from "../../project/save";
import { invoke, invokeDetached } from "../../shell";
import { useEditor } from "../context/EditorContext";
import { editorLastSaveAtom, editorSaveStatusAtom, editorStore } from "../context/editorStore";
import { isTextAsset } from "../context/nodeSession";
import { installPageLeave } from "../context/pageLeave";
import { saveNotices } from "../context/saveFailure";
import { createAutoSave, createSaveActiveNode, getActiveSession } from "../context/saveSystem";
import { useEditorRef } from "../EditorInstanceProvider";
import { TiptapEditor } from "../TiptapEditor";
import { SelectionBubble } from "../tools/bubble/SelectionBubble";
import { SearchReplaceBar } from "../tools/search/SearchReplaceBar";
import { Toolbar } from "../tools/toolbar/Toolbar";
import { RepairDialog } from "../../project/dialogs/RepairDialog";
import type { RepairReport } from "../../project/load/loadRoad";
import { DamagedNodePanel } from "./DamagedNodePanel";
import { LoadingOverlay } from "./LoadingOverlay";
import { NodeTitleHeader } from "./NodeTitleHeader";
import { isReadOnlyNode, isResizingAtom, isZenModeAtom, zenModeToggleAtom } from "./paneAtoms";
import { EditorDialogsContext, useEditorDialogs } from "./useEditorDialogs";
import { useEditorAssetPicker } from "../../assets/picker/useEditorAssetPicker";
import "../editor.css";

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const saveActiveNode = createSaveActiveNode({
  projectPath: () => projectStore.get(ctxPathAtom),
  projectLoading: () => projectStore.get(projectStateAtom) === "Loading",
});

export const autoSave = createAutoSave(saveActiveNode, saveNotices);

declare global {
  interface Window {
    // Benchmarks and the tests of the save shortcut hold the page's own saves off.
    __vpHoldAutoSave?: boolean;
  }
}

// Each hand-over of typing is saved at once.
const saveHandedOver = () => {
  if (window.__vpHoldAutoSave !== true) void autoSave.request();
};

export function useSaveSystem() {
  return { saveActiveNode };
}

// While a text pane is mounted it is where switches, the exit, Ctrl+S and the
// page's going away save.
function useSaveHooks() {
  useEffect(() => {
    const run = async () => void (await saveActiveNode());
    registerBeforeSwitchFlush(run);
    registerExitSaveHandler(run);
    registerSaveShortcut(() => autoSave.request());
    const uninstall = installPageLeave(window, {
      handOver: () => void executeProtocol("SAVE").catch(() => undefined),
      pending: () => getActiveSession()?.pending() ?? null,
      unsaved: () => (getActiveSession()?.pending() ?? null) !== null || editorStore.get(editorSaveStatusAtom) !== "saved",
      save: () => void autoSave.request(),
      sendDetached: (relPath, content) => invokeDetached("cmd_save_node_content", { relPath, content }),
    });
    return () => {
      uninstall();
      registerBeforeSwitchFlush(null);
      registerExitSaveHandler(null);
      registerSaveShortcut(null);
    };
  }, []);
}

function useZenShortcut() {
  const toggle = useSetAtom(zenModeToggleAtom, { store: projectStore });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && event.altKey && event.code === "KeyZ") {
        event.preventDefault();
        toggle((on) => !on);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);
}

export async function renameNode(assetId: string, title: string) {
  const path = projectStore.get(ctxPathAtom);
  if (path === null) return;
  try {
    await enqueue(path, () => invoke("cmd_rename_node", { nodeId: assetId, newTitle: title }));
    projectStore.set(ctxAssetsAtom, (assets) => (assets[assetId] ? { ...assets, [assetId]: { ...assets[assetId], title } } : assets));
  } catch (error) {
    Log.error("AppInfo", `Failed to rename node: ${message(error)}`);
  }
}

const saveChanges = atomChanges(editorStore, editorSaveStatusAtom, editorLastSaveAtom);

// The save's state on the pane, for the tests and benchmarks that wait for
// a save. It changes with every hand-over while the writer types on, and a
// render of the pane would draw the toolbar and the title again with it.
function paintSaveState(pane: HTMLDivElement) {
  const last = editorStore.get(editorLastSaveAtom);
  paintAttribute(pane, "data-save-status", editorStore.get(editorSaveStatusAtom));
  paintAttribute(pane, "data-save-count", String(last.count));
  paintAttribute(pane, "data-save-writes", String(last.writes));
  paintAttribute(pane, "data-last-save-updated", String(last.updated));
}

// The text pane: title, text and (outside zen mode) the frame around them.
export function EditorPane({ loadId }: { loadId: string }) {
  const { t } = useTranslation();
  const context = useEditor();
  const editorRef = useEditorRef();
  const zen = useAtomValue(isZenModeAtom, { store: projectStore });
  const setZen = useSetAtom(zenModeToggleAtom, { store: projectStore });
  const resizing = useAtomValue(isResizingAtom, { store: projectStore });
  const bind = useAtomValue(ctxActiveBindAtom, { store: projectStore });
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  const projectPath = useAtomValue(ctxPathAtom, { store: projectStore });
  const [composing, setComposing] = useState(false);
  const paneRef = usePainted<HTMLDivElement>(saveChanges, paintSaveState);
  const { pickAsset, picker } = useEditorAssetPicker(editorRef);
  const { open, dialogs } = useEditorDialogs(editorRef, pickAsset);
  useSaveHooks();
  useZenShortcut();
  useEffect(() => {
    // Test route (see EditorArea): the dialogs, until the toolbar exists.
    if (!new URLSearchParams(window.location.search).has("e2e")) return;
    window.__vpOpenDialog = open;
    // What the editor's state holds, which the page's DOM may not show yet.
    window.__vpEditorState = () => {
      const editor = editorRef.current;
      if (editor === null || editor.isDestroyed) return null;
      const { from, to } = editor.state.selection;
      return { text: editor.state.doc.textContent, selected: editor.state.doc.textBetween(from, to) };
    };
    return () => {
      delete window.__vpOpenDialog;
      delete window.__vpEditorState;
    };
  });

  const asset = context.asset;
  const readOnly = isReadOnlyNode(asset?.isTrashed ?? false, bind?.id);
  const title = useMemo(() => (asset ? String(assets[asset.id]?.title ?? "") : ""), [asset, assets]);
  const damaged = (context.repairReport as RepairReport | null) ?? null;
  if (asset === null || !isTextAsset(asset.type)) return null;

  return (
    <EditorDialogsContext.Provider value={open}>
      <div data-testid="editor-pane" data-node-id={context.nodeId} data-read-only={readOnly} ref={paneRef} className="relative flex-1 flex flex-col min-w-0 bg-zed-bg">
        {!zen && <Toolbar readOnly={readOnly} />}
        {!zen && (
          <NodeTitleHeader title={title} readOnly={readOnly} onTitleChange={(next) => void renameNode(asset.id, next)} searchBar={<SearchReplaceBar readOnly={readOnly} />} />
        )}
        {readOnly && !zen && <p className="px-6 text-center text-xs text-ui-muted">{t("editor.read_only")}</p>}
        <div className="relative flex min-h-0 flex-1 flex-col">
        <div className="typewriter-overlay absolute inset-0" aria-hidden="true" />
        <div
          className={`editor-scroll-container relative flex-1 overflow-auto ${composing ? "is-composing" : ""}`}
          onCompositionStart={() => setComposing(true)}
          onCompositionEnd={() => setComposing(false)}
        >
          {context.content !== null && !context.isLoading && (
            <TiptapEditor
              key={`${loadId}:${asset.id}`}
              loadId={loadId}
              assetId={asset.id}
              content={context.content}
              onUpdate={(document) => {
                context.updateContent(document);
                saveHandedOver();
              }}
              onChange={context.markChanged}
              readOnly={readOnly}
            />
          )}
          <LoadingOverlay active={context.isLoading || (context.content === null && damaged === null)} />
          {damaged !== null && !context.isLoading && <DamagedNodePanel report={damaged} onRepair={() => context.setIsRepairDialogOpen(true)} />}
        </div>
        </div>
        {resizing && <div className="absolute inset-0 z-20 bg-zed-bg/80 pointer-events-none" aria-hidden="true" />}
        {zen && (
          <button
            data-testid="exit-zen"
            title={t("editor.exit_zen_label")}
            aria-label={t("editor.exit_zen_label")}
            onClick={() => setZen(false)}
            className="absolute bottom-4 right-4 z-30 flex h-10 w-10 items-center justify-center rounded-full border border-ui-border bg-ui-surface-offset text-ui-text shadow-lg"
          >
            <Minimize2 size={18} />
          </button>
        )}
        <SelectionBubble />
        {dialogs}
        {picker}
        {damaged !== null && context.isRepairDialogOpen && projectPath !== null && (
          <RepairDialog
            mode="node"
            folder={projectPath}
            nodeId={asset.id}
            report={damaged}
            onSuccess={() => {
              context.setIsRepairDialogOpen(false);
              void context.reload();
            }}
            onCancel={() => context.setIsRepairDialogOpen(false)}
          />
        )}
      </div>
    </EditorDialogsContext.Provider>
  );
}
