import { Check, Link2, Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { AssetCapability } from "../../shell/commandTypes";
import { AssetTypeIcon, assetTypeName } from "../AssetTypeIcon";
import { isInResources } from "../store/capabilities";
import { AssetThumbnail } from "./AssetThumbnail";

type Raw = Record<string, unknown>;
const str = (value: unknown) => (typeof value === "string" ? value : "");

export interface AssetRowActions {
  rename(id: string, title: string): Promise<void>;
  internalize(id: string): void;
  externalize(record: Raw): void;
  reconnect(record: Raw): void;
  remove(id: string): void;
}

// One asset of the manager: thumbnail, title (retitled in place), type and
// path, and the actions its type and source allow.
export function AssetRow({ record, capability, projectPath, actions }: { record: Raw; capability: AssetCapability | null; projectPath: string | null; actions: AssetRowActions }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<string | null>(null);
  const id = str(record.id);
  const source = record.source;
  const ops = capability?.pathOps;
  const confirmTitle = async () => {
    const title = (editing ?? "").trim();
    if (title === "") return;
    try {
      await actions.rename(id, title);
      setEditing(null);
    } catch {
      // Kept open: the failure is logged by the rename.
    }
  };
  const button = "rounded px-2 py-1 text-xs text-ui-text hover:bg-ui-active";
  return (
    <li data-testid={`asset-row-${id}`} data-asset-source={str(source)} className="group flex items-center gap-3 border-b border-ui-divider px-3 py-2">
      <AssetThumbnail record={record} projectPath={projectPath} />
      <div className="min-w-0 flex-1">
        {editing !== null ? (
          <div className="flex items-center gap-1">
            <input
              autoFocus
              data-testid="asset-title-field"
              value={editing}
              onChange={(event) => setEditing(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.nativeEvent.isComposing) void confirmTitle();
              }}
              onBlur={(event) => {
                if (!event.currentTarget.parentElement?.contains(event.relatedTarget as Node | null)) setEditing(null);
              }}
              className="min-w-0 flex-1 rounded border border-ui-border bg-ui-surface-offset px-2 py-0.5 text-sm text-ui-text outline-none focus:border-ui-accent"
            />
            <button type="button" aria-label={t("common.confirm")} title={t("common.confirm")} onClick={() => void confirmTitle()} className={button}>
              <Check size={14} aria-hidden="true" />
            </button>
          </div>
        ) : (
          <button type="button" data-testid="asset-title" title={t("sidebar.rename_asset")} onClick={() => setEditing(str(record.title))} className="flex max-w-full items-center gap-1 truncate text-left text-sm font-medium text-ui-text">
            <span className="truncate">{str(record.title)}</span>
            <Pencil size={12} aria-hidden="true" className="opacity-0 group-hover:opacity-100" />
          </button>
        )}
        <div className="flex items-center gap-1 text-xs text-ui-muted">
          <AssetTypeIcon type={record.asset_type} size={12} />
          <span>{assetTypeName(record.asset_type, t)}</span>
          <span className="truncate" title={str(record.path)} data-testid="asset-path">
            {str(record.path)}
          </span>
        </div>
      </div>
      <div className="flex shrink-0 items-center gap-1">
        {ops?.importToResources && (source === "absolute" || source === "web") && (
          <button type="button" data-testid="asset-internalize" onClick={() => actions.internalize(id)} className={button}>
            {t("sidebar.internalize")}
          </button>
        )}
        {ops?.exportFromResources && source === "relative" && isInResources(record.path) && (
          <button type="button" data-testid="asset-externalize" onClick={() => actions.externalize(record)} className={button}>
            {t("sidebar.externalize")}
          </button>
        )}
        {ops?.reconnect && (
          <button type="button" data-testid="asset-reconnect" title={t("sidebar.reconnect")} onClick={() => actions.reconnect(record)} className={`${button} flex items-center gap-1`}>
            <Link2 size={12} aria-hidden="true" />
            {t("sidebar.reconnect")}
          </button>
        )}
        {source !== "managed" && (
          <button type="button" data-testid="asset-delete" aria-label={t("common.delete")} title={t("common.delete")} onClick={() => actions.remove(id)} className={`${button} text-ui-danger`}>
            <Trash2 size={14} aria-hidden="true" />
          </button>
        )}
      </div>
    </li>
  );
}
