import { useState } from "react";
import { useTranslation } from "react-i18next";
import { NativeDialogs, singlePath } from "../../base/kit/nativeDialogs";
import { Log } from "../../base/logging/logger";
import { projectStore } from "../../base/state/stores";
import { ctxBindsAtom, ctxPathAtom } from "../../project/contextAtoms";
import { useProjectControllers, useServices } from "../../project/ProjectProvider";
import { gotoPanel } from "../../project/useFsmMirror";
import { invoke, isInShell } from "../../shell";
import type { BindRecord } from "../../shell/gateway";
import { asksBeforeImport, type TextAnalysis } from "./importRules";

const text = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Imports a plain-text or Aozora Bunko book into the open project; the bind
// that holds it becomes the active one with its first node open.
// `onImported` lets a caller (the multi-bind workspace) show the new bind.
export function useTextImport(onImported?: (bind: BindRecord) => void) {
  const { t } = useTranslation();
  const services = useServices();
  const { notifyAssetsUpdated, switchBind, openNode } = useProjectControllers();
  const [asking, setAsking] = useState<{ analysis: TextAnalysis; filePath: string } | null>(null);

  const importFile = async (filePath: string) => {
    const projectPath = projectStore.get(ctxPathAtom);
    if (projectPath === null) return;
    try {
      const reply = await invoke<{ bind_id: string; node_id: string }>("import_txt_file", { projectPath, filePath });
      notifyAssetsUpdated((await services.storage.loadAssets()).assets);
      const bind = await services.storage.loadBind(reply.bind_id);
      const binds = projectStore.get(ctxBindsAtom);
      projectStore.set(ctxBindsAtom, binds.some((b) => b.id === bind.id) ? binds.map((b) => (b.id === bind.id ? bind : b)) : [...binds, bind]);
      onImported?.(bind);
      await switchBind(bind.id);
      await openNode(reply.node_id);
      setAsking(null);
      // The import was asked for from a panel over the editor (the asset
      // manager): the chapter it opened comes to the front.
      await gotoPanel("Main");
    } catch (error) {
      Log.error("AppInfo", `Import failed: ${text(error)}`);
      await NativeDialogs.message(t("sidebar.import_error"), { kind: "error" }).catch(() => undefined);
    }
  };

  const start = async () => {
    if (projectStore.get(ctxPathAtom) === null) return;
    if (!isInShell()) {
      window.alert(t("app.alerts.import_desktop_only"));
      return;
    }
    let filePath: string;
    let analysis: TextAnalysis;
    try {
      const answer = await NativeDialogs.open({ multiple: false, filters: [{ name: "Text", extensions: ["txt"] }] });
      // More than one file is not what was asked for.
      if (Array.isArray(answer) && answer.length !== 1) return;
      const chosen = singlePath(answer);
      if (chosen === null) return;
      filePath = chosen;
      analysis = await invoke<TextAnalysis>("analyze_txt_file", { filePath });
    } catch (error) {
      Log.error("AppInfo", `Import analysis failed: ${text(error)}`);
      await NativeDialogs.message(t("sidebar.import_error"), { kind: "error" }).catch(() => undefined);
      return;
    }
    if (asksBeforeImport(analysis)) setAsking({ analysis, filePath });
    else await importFile(filePath);
  };

  return {
    start,
    dialogProps: {
      analysis: asking?.analysis ?? null,
      filePath: asking?.filePath ?? "",
      onConfirm: () => asking !== null && void importFile(asking.filePath),
      onCancel: () => setAsking(null),
    },
  };
}
