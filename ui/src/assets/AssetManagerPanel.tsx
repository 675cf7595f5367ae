import { useAtom, useAtomValue } from "jotai";
import { CheckCircle2, Inbox, RefreshCw, Search } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { NativeDialogs } from "../base/kit/nativeDialogs";
import { Log } from "../base/logging/logger";
import { projectStore } from "../base/state/stores";
import { ctxAssetsAtom, ctxPathAtom } from "../project/contextAtoms";
import type { AssetCapabilityCatalog } from "../shell/commandTypes";
import { listBinds, loadBind } from "../binder/calls";
import { nodesUsingAsset } from "../binder/model/edits";
import { TextImportButton } from "./import/TextImportButton";
import { ASSET_FILTERS, listedAssets, storedFilter } from "./manager/assetList";
import { AssetRow, type AssetRowActions } from "./manager/AssetRow";
import { assetsViewAtom } from "./manager/assetsViewAtom";
import { CheckDialog } from "./manager/CheckDialog";
import { ReconnectDialog } from "./manager/ReconnectDialog";
import { useScan } from "./manager/useScan";
import { capabilityOf, isInResources, loadCapabilityCatalog } from "./store/capabilities";
import { useAssetActions } from "./store/useAssetActions";

type Raw = Record<string, unknown>;
const str = (value: unknown) => (typeof value === "string" ? value : "");
const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The nodes of every bind that show an asset. Unknown when the binds cannot
// be read: the plain warning is asked then.
async function nodesShowing(assetId: string): Promise<number> {
  try {
    const binds = await Promise.all((await listBinds()).map((summary) => loadBind(summary.id)));
    return nodesUsingAsset(binds, assetId);
  } catch (error) {
    Log.error("UiAssetDeleteFailed", `Could not look up the nodes using an asset: ${text(error)}`);
    return 0;
  }
}

// The project's pictures, videos and documents: listed, searched, retitled,
// moved into or out of the project, reconnected and deleted.
export function AssetManagerPanel() {
  const { t } = useTranslation();
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  const projectPath = useAtomValue(ctxPathAtom, { store: projectStore });
  const [view, setView] = useAtom(assetsViewAtom, { store: projectStore });
  const [catalog, setCatalog] = useState<AssetCapabilityCatalog | null>(null);
  const actions = useAssetActions();
  const { scanning, scanned, run: scan } = useScan(actions.scanConsistency);
  const [reconnecting, setReconnecting] = useState<Raw | null>(null);
  const [newInput, setNewInput] = useState<string | null>(null);
  const [movingOut, setMovingOut] = useState<Raw | null>(null);
  const list = useRef<HTMLDivElement>(null);

  useEffect(() => {
    loadCapabilityCatalog().then(setCatalog, (error) =>
      Log.error("AppInfo", `Failed to load asset capability catalog: ${text(error)}`),
    );
  }, []);
  useEffect(() => {
    if (list.current) list.current.scrollTop = projectStore.get(assetsViewAtom).scrollTop;
  }, []);

  const shown = useMemo(() => listedAssets(assets, catalog, view), [assets, catalog, view]);

  const reconnect = async (record: Raw, input: string, removePrevious: boolean) => {
    const result = await actions.reconnectAsset(str(record.id), input, removePrevious);
    if (result === null) {
      Log.error("UiAssetReconnectFailed", "Reconnect failed: the core refused the new input");
      return;
    }
    setReconnecting(null);
    setNewInput(null);
    void scan();
  };

  const rowActions: AssetRowActions = {
    rename: async (id, title) => {
      try {
        await actions.renameAsset(id, title);
      } catch (error) {
        Log.error("UiAssetRenameFailed", `Rename failed: ${text(error)}`);
        throw error;
      }
    },
    internalize: (id) =>
      void actions.internalizeAsset(id).then(
        () => scan(),
        (error) => Log.error("UiAssetInternalizeFailed", `Internalize failed: ${text(error)}`),
      ),
    externalize: setMovingOut,
    reconnect: (record) => {
      setNewInput(null);
      setReconnecting(record);
    },
    remove: (id) =>
      void (async () => {
        const users = await nodesShowing(id);
        const question = users > 0 ? t("sidebar.confirm_delete_used_asset", { count: users }) : t("sidebar.confirm_delete_asset");
        const yes = await NativeDialogs.ask(question, { title: t("editor.title"), kind: "warning" });
        if (!yes) return;
        await actions.deleteAsset(id);
        await scan();
      })().catch((error) => Log.error("UiAssetDeleteFailed", `Delete failed: ${text(error)}`)),
  };

  const moveOut = async (removeOriginal: boolean) => {
    const record = movingOut;
    setMovingOut(null);
    if (record === null) return;
    try {
      const target = await NativeDialogs.save({ title: t("sidebar.externalize_title"), defaultPath: str(record.title) });
      if (!target) return;
      await actions.externalizeAsset(str(record.id), target, removeOriginal);
      await scan();
    } catch (error) {
      Log.error("UiAssetExternalizeFailed", `Externalize failed: ${text(error)}`);
    }
  };

  const chosenInput = (input: string) => {
    const record = reconnecting;
    if (record === null) return;
    if (record.source === "relative" && isInResources(record.path)) setNewInput(input);
    else void reconnect(record, input, false);
  };

  const filter = storedFilter(view.filter);
  const filters = ASSET_FILTERS.filter((name) => name !== "other" || view.showAllAssets);
  return (
    <div data-testid="asset-manager" className="flex h-full min-h-0 flex-1 flex-col bg-ui-bg text-ui-text">
      <header className="flex flex-col gap-2 border-b border-ui-divider px-4 py-3">
        <div className="flex items-center gap-3">
          <h2 className="text-sm font-semibold">{t("sidebar.asset_management_title")}</h2>
          <label className="relative flex-1">
            <Search size={14} aria-hidden="true" className="absolute left-2 top-1/2 -translate-y-1/2 text-ui-muted" />
            <input
              data-testid="asset-search"
              value={view.searchQuery}
              placeholder={t("sidebar.search_assets")}
              onChange={(event) => setView({ ...projectStore.get(assetsViewAtom), searchQuery: event.target.value })}
              className="w-full rounded-md border border-ui-border bg-ui-surface-offset py-1 pl-7 pr-2 text-sm outline-none focus:border-ui-accent"
            />
          </label>
          <button
            type="button"
            data-testid="asset-scan"
            disabled={scanning}
            onClick={() => void scan()}
            className={`flex items-center gap-1 rounded px-2 py-1 text-xs hover:bg-ui-active disabled:opacity-60 ${scanned ? "text-ui-success" : ""}`}
          >
            {scanned ? <CheckCircle2 size={14} aria-hidden="true" /> : <RefreshCw size={14} aria-hidden="true" className={scanning ? "animate-spin" : ""} />}
            {scanning ? t("sidebar.scanning") : scanned ? t("sidebar.scanned") : t("sidebar.scan")}
          </button>
        </div>
        <div className="flex items-center gap-2 text-xs">
          {filters.map((name) => (
            <button
              key={name}
              type="button"
              data-testid={`asset-filter-${name}`}
              aria-pressed={filter === name}
              onClick={() => setView({ ...projectStore.get(assetsViewAtom), filter: name })}
              className={`rounded px-2 py-1 ${filter === name ? "bg-ui-active font-semibold" : "hover:bg-ui-active"}`}
            >
              {t(`sidebar.filter_${name}`)}
            </button>
          ))}
          <TextImportButton className="ml-auto" />
          <label className="flex items-center gap-1">
            <input
              type="checkbox"
              data-testid="asset-show-all"
              checked={view.showAllAssets}
              onChange={(event) => setView({ ...projectStore.get(assetsViewAtom), showAllAssets: event.target.checked })}
            />
            {t("sidebar.show_all_assets")}
          </label>
        </div>
      </header>
      <div
        ref={list}
        className="min-h-0 flex-1 overflow-y-auto"
        onScroll={(event) => projectStore.set(assetsViewAtom, { ...projectStore.get(assetsViewAtom), scrollTop: event.currentTarget.scrollTop })}
      >
        {shown.length === 0 ? (
          <div data-testid="asset-empty" className="flex flex-col items-center gap-2 py-16 text-sm text-ui-muted">
            <Inbox size={32} aria-hidden="true" />
            {t("sidebar.no_assets_found")}
          </div>
        ) : (
          <ul className="mx-auto max-w-[1024px]">
            {shown.map((record) => (
              <AssetRow key={str(record.id)} record={record} capability={capabilityOf(catalog, record.asset_type)} projectPath={projectPath} actions={rowActions} />
            ))}
          </ul>
        )}
      </div>
      <ReconnectDialog
        isOpen={reconnecting !== null && newInput === null}
        assetType={str(reconnecting?.asset_type)}
        onInput={chosenInput}
        onCancel={() => setReconnecting(null)}
      />
      <CheckDialog
        testId="leave-resources-dialog"
        isOpen={reconnecting !== null && newInput !== null}
        title={t("sidebar.leave_resources_title")}
        text={t("sidebar.leave_resources_desc")}
        check={t("sidebar.delete_resources_file")}
        onConfirm={(checked) => reconnecting && newInput !== null && void reconnect(reconnecting, newInput, checked)}
        onCancel={() => {
          setReconnecting(null);
          setNewInput(null);
        }}
      />
      <CheckDialog
        testId="externalize-dialog"
        isOpen={movingOut !== null}
        title={t("sidebar.externalize_title")}
        text={t("sidebar.externalize_desc")}
        check={t("sidebar.delete_resources_file")}
        onConfirm={(checked) => void moveOut(checked)}
        onCancel={() => setMovingOut(null)}
      />
    </div>
  );
}
