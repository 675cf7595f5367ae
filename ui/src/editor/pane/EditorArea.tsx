import { useAtomValue } from "jotai";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { projectStore } from "../../base/state/stores";
import { ctxActiveBindAtom, ctxActiveNodeIdAtom, ctxAssetsAtom } from "../../project/contextAtoms";
import { useProjectControllers } from "../../project/ProjectProvider";
import { useFsmMirror } from "../../project/useFsmMirror";
import { invoke } from "../../shell";
import { EditorProvider, useNodeAsset } from "../context/EditorContext";
import { isTextAsset } from "../context/nodeSession";
import { EditorInstanceProvider } from "../EditorInstanceProvider";
import { ChapterPane } from "../../assets/panes/ChapterPane";
import { ImagePane } from "../../assets/panes/ImagePane";
import { EditorPane } from "./EditorPane";
import { ErrorPanel } from "./ErrorPanel";

const isChapterAsset = (type: string | null | undefined) => type === "section" || type === "toc" || type === "chapter" || type === "hierarchy";

const selectionEvent = (type: string | null): string => {
  if (isTextAsset(type)) return "SELECT_TEXT";
  if (type === "section" || type === "toc" || type === "chapter") return "SELECT_TOC";
  if (type === "image") return "SELECT_IMAGE";
  return "CLEAR_SELECTION";
};

// Tells the editor machine what kind of node is open, so that the core asks
// for automatic saves while a text is being written.
function EditorSelectionSync() {
  const node = useAtomValue(ctxActiveNodeIdAtom, { store: projectStore });
  const bind = useAtomValue(ctxActiveBindAtom, { store: projectStore });
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  const last = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    const send = (event: string) => void invoke("send_fsm_event", { fsmId: "editor", event }).catch(() => undefined);
    if (node.nodeId === null || bind === null) {
      if (last.current !== undefined) send("CLEAR_SELECTION");
      last.current = undefined;
      return;
    }
    const entry = bind.nodes?.[node.nodeId] as { asset_id?: unknown } | undefined;
    const assetId = typeof entry?.asset_id === "string" ? entry.asset_id : null;
    if (assetId !== null && assetId === last.current) return;
    last.current = assetId;
    const type = assetId !== null ? assets[assetId]?.asset_type : null;
    send(selectionEvent(typeof type === "string" ? type : null));
  }, [node, bind, assets]);
  return null;
}

function OpenNode({ nodeId, loadId }: { nodeId: string; loadId: string }) {
  const asset = useNodeAsset(nodeId);
  if (asset?.type === "image") return <ImagePane nodeId={nodeId} />;
  if (isChapterAsset(asset?.type)) return <ChapterPane nodeId={nodeId} />;
  if (!isTextAsset(asset?.type)) return null;
  return (
    <EditorInstanceProvider>
      <EditorProvider nodeId={nodeId}>
        <EditorPane loadId={loadId} />
      </EditorProvider>
    </EditorInstanceProvider>
  );
}

declare global {
  interface Window {
    __vpOpenNode?: (nodeId: string) => Promise<void>;
    __vpOpenDialog?: (name: "ruby" | "warichu" | "gaiji" | "kaeriten") => void;
    __vpEditorState?: () => { text: string; selected: string } | null;
  }
}

// Test route, only for a page opened with "?e2e": the end-to-end tests open
// nodes through the project context as the binder will, until it exists.
function useTestRoute() {
  const { openNode } = useProjectControllers();
  useEffect(() => {
    if (!new URLSearchParams(window.location.search).has("e2e")) return;
    window.__vpOpenNode = openNode;
    return () => void delete window.__vpOpenNode;
  }, [openNode]);
}

// The main screen's editor area while a project is open.
export function EditorArea() {
  const { t } = useTranslation();
  useTestRoute();
  const node = useAtomValue(ctxActiveNodeIdAtom, { store: projectStore });
  const machine = useFsmMirror("editor");
  let pane;
  if (machine.state === "ErrorPanel") pane = <ErrorPanel />;
  else if (node.nodeId !== null) pane = <OpenNode key={node.uuid} nodeId={node.nodeId} loadId={node.uuid} />;
  return (
    <div data-testid="editor-area-content" className="flex-1 flex min-w-0 min-h-0 bg-zed-bg">
      <EditorSelectionSync />
      {pane ?? <div className="flex-1 flex items-center justify-center text-ui-muted">{t("main.editor_idle")}</div>}
    </div>
  );
}
