import { ExternalLink, FileImage, FolderOpen, ImageOff } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAtomValue } from "jotai";
import { toast } from "../../base/kit/toast";
import { Log } from "../../base/logging/logger";
import { projectStore } from "../../base/state/stores";
import { NodeTitleHeader } from "../../editor/pane/NodeTitleHeader";
import { renameNode } from "../../editor/pane/EditorPane";
import { ctxPathAtom } from "../../project/contextAtoms";
import { invoke } from "../../shell";
import type { AssetData } from "../../shell/commandTypes";
import { dimensionsOf } from "../store/assetAtoms";
import { resolveAssetUrl } from "../store/resolveAssetUrl";
import { useRetriedPicture } from "../store/retriedPicture";
import { fileNameOf } from "../picker/pickerChecks";
import { assetOpeners, formatBytes, isUnpreviewable, openAssetFile } from "./openAsset";
import { usePaneAsset } from "./usePaneAsset";

type Raw = Record<string, unknown>;
const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

// A file the web view cannot draw (psd, clip): its name, its size and a way
// to open it in its own application.
function Unpreviewable({ record, onOpen }: { record: Raw; onOpen: () => void }) {
  const { t } = useTranslation();
  const [size, setSize] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    invoke<AssetData>("cmd_get_asset_data", { request: { asset_id: record.id, request_type: { type: "Partial", params: { offset: 0, length: 1 } } } }).then(
      (reply) => live && setSize(reply.total_size),
      () => undefined,
    );
    return () => void (live = false);
  }, [record.id]);
  return (
    <div data-testid="image-unpreviewable" className="flex flex-col items-center gap-3 text-ui-text">
      <FileImage size={48} aria-hidden="true" className="text-ui-muted" />
      <span className="font-medium">{fileNameOf(String(record.path ?? ""))}</span>
      {size !== null && <span className="text-xs text-ui-muted">{formatBytes(size)}</span>}
      <p className="text-xs text-ui-muted">{t("editor.preview_unavailable")}</p>
      <button type="button" data-testid="image-open-application" onClick={onOpen} className="ui-button-primary flex items-center gap-1">
        <ExternalLink size={14} aria-hidden="true" />
        {t("sidebar.open_in_application")}
      </button>
    </div>
  );
}

// An image node: its picture with path and size, and its file or folder
// opened with the desktop's programs.
export function ImagePane({ nodeId }: { nodeId: string }) {
  const { t } = useTranslation();
  const { assetId, record, readOnly } = usePaneAsset(nodeId);
  const projectPath = useAtomValue(ctxPathAtom, { store: projectStore });
  // What became of the picture at one address. Kept with the address rather
  // than reset by an effect, which could run after a fast answer (the
  // window's asset scheme) and leave the pane loading for good.
  const [outcome, setOutcome] = useState<{ address: string; state: "shown" | "failed" } | null>(null);
  const toasted = useRef<string | null>(null);
  const address = record ? resolveAssetUrl(projectPath, record) : null;
  const picture = useRetriedPicture(address, record?.source !== "web");
  const state = address === null ? "failed" : outcome?.address === address ? outcome.state : "loading";
  if (assetId === null || record === null) return null;
  const path = String(record.path ?? "");
  const dims = dimensionsOf(record);
  const web = record.source === "web";
  const openers = assetOpeners();

  const open = (what: "file" | "folder") => {
    if (what === "folder" && web) {
      toast.info(t("editor.open_folder_web_unavailable"));
      return;
    }
    openAssetFile(record, what, openers).catch((error: unknown) => {
      Log.error("AppInfo", `${what === "file" ? "Failed to open file: " : "Failed to open folder: "}${text(error)}`);
      toast.error(t(what === "file" ? "editor.open_file_failed" : "editor.open_folder_failed"));
    });
  };
  const failed = () => {
    if (!picture.failed()) return;
    Log.error("AppInfo", `[ImagePane] Failed to render image. URL: ${address ?? ""}`);
    if (address !== null) setOutcome({ address, state: "failed" });
    if (toasted.current !== assetId) {
      toasted.current = assetId;
      toast.error(t("editor.image_load_failed"));
    }
  };
  const button = "flex items-center gap-1 rounded px-2 py-1 text-xs text-ui-text hover:bg-ui-active";

  return (
    <div data-testid="image-pane" data-read-only={readOnly} className="flex min-w-0 flex-1 flex-col bg-zed-bg">
      <div className="flex items-center gap-1 border-b border-ui-divider px-3 py-1">
        <button type="button" data-testid="image-open-file" title={t("editor.open_file")} onClick={() => open("file")} className={button}>
          <ExternalLink size={14} aria-hidden="true" />
          {t("editor.open_file_btn")}
        </button>
        {openers.folder && (
          <button type="button" data-testid="image-open-folder" title={t(web ? "editor.open_folder_web_unavailable" : "editor.open_folder")} onClick={() => open("folder")} className={button}>
            <FolderOpen size={14} aria-hidden="true" />
            {t("editor.open_folder_btn")}
          </button>
        )}
      </div>
      <NodeTitleHeader title={String(record.title ?? "")} placeholder={t("editor.untitled")} readOnly={readOnly} onTitleChange={(next) => void renameNode(assetId, next)} />
      <div className="flex min-h-0 flex-1 items-center justify-center overflow-hidden p-4">
        {isUnpreviewable(path) ? (
          <Unpreviewable record={record} onOpen={() => open("file")} />
        ) : (
          <>
            {state === "loading" && <span className="text-sm text-ui-muted">{t("editor.loading")}</span>}
            {address !== null && state !== "failed" && (
              <img
                key={address}
                data-testid="image-picture"
                src={picture.src ?? address}
                alt={assetId}
                onLoad={() => setOutcome({ address, state: "shown" })}
                onError={failed}
                className={`max-h-full max-w-full object-contain ${state === "shown" ? "" : "hidden"}`}
              />
            )}
            {state === "failed" && (
              <div data-testid="image-failed" className="flex flex-col items-center gap-2 text-ui-muted">
                <ImageOff size={40} aria-hidden="true" />
                <span className="text-sm">{t("editor.image_load_failed")}</span>
                <span className="break-all text-xs">{path}</span>
              </div>
            )}
          </>
        )}
      </div>
      <footer className="flex items-center gap-3 border-t border-ui-divider px-3 py-1 text-xs text-ui-muted">
        <span data-testid="image-path" className="min-w-0 flex-1 truncate" title={path}>
          {path}
        </span>
        {dims && dims.width !== null && dims.height !== null && (
          <span>
            {dims.width} × {dims.height}
            {dims.format ? ` (${dims.format})` : ""}
          </span>
        )}
      </footer>
    </div>
  );
}
