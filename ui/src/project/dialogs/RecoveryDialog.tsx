import { useAtomValue } from "jotai";
import { LifeBuoy } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../../base/logging/logger";
import { activation } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { toast } from "../../base/kit/toast";
import { getActiveSession } from "../../editor/context/saveSystem";
import { call } from "../../shell/call";
import type { RecoveryCopy } from "../../shell/commandTypes";
import { ctxActiveNodeIdAtom, ctxAssetsAtom } from "../contextAtoms";
import { enqueue } from "../save";
import { RoadModal } from "./RoadModal";

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Puts a kept text back into its node, then opens the node afresh if it is
// the one on screen, so that the editor shows what was restored.
async function restore(projectPath: string, copy: RecoveryCopy): Promise<void> {
  await enqueue(projectPath, () => call("cmd_save_node_content", { relPath: copy.relPath, content: copy.content }));
  await call("cmd_discard_recovery_copy", { id: copy.id });
  // A node still loading may have read the file before the restore wrote it:
  // it is opened afresh too, or the editor would show (and later save) the
  // text the restore replaced.
  const active = projectStore.get(ctxActiveNodeIdAtom);
  const shown = getActiveSession()?.asset()?.path;
  if (active.nodeId !== null && (shown === undefined || shown === copy.relPath)) {
    projectStore.set(ctxActiveNodeIdAtom, activation(active.nodeId));
  }
}

// Offered when a project opens: the texts an earlier run could not save.
export function RecoveryDialog({ projectPath }: { projectPath: string }) {
  const { t, i18n } = useTranslation();
  const assets = useAtomValue(ctxAssetsAtom, { store: projectStore });
  const [copies, setCopies] = useState<RecoveryCopy[]>([]);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    call("cmd_list_recovery_copies")
      .then((found) => live && setCopies(found))
      .catch((error) => Log.warn("AppInfo", `Recovery copies could not be listed: ${message(error)}`));
    return () => void (live = false);
  }, [projectPath]);

  if (copies.length === 0) return null;
  const title = (copy: RecoveryCopy) => {
    const record = Object.values(assets).find((asset) => asset?.path === copy.relPath);
    return typeof record?.title === "string" && record.title !== "" ? record.title : copy.relPath;
  };
  const time = (text: string) => {
    const date = new Date(text);
    return Number.isNaN(date.getTime()) ? text : date.toLocaleString(i18n.language);
  };
  const act = async (copy: RecoveryCopy, keep: boolean) => {
    setBusy(true);
    try {
      if (keep) {
        await restore(projectPath, copy);
        toast.success(t("saving.recovery.restored"));
      } else {
        await call("cmd_discard_recovery_copy", { id: copy.id });
      }
      setCopies((list) => list.filter((c) => c.id !== copy.id));
    } catch (error) {
      toast.error(`${t("saving.failed")}: ${message(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <RoadModal
      testId="recovery-dialog"
      busy={busy}
      onCancel={() => setCopies([])}
      header={
        <div className="flex items-center gap-3">
          <div className="w-10 h-10 rounded-lg bg-ui-warning-bg text-ui-warning flex items-center justify-center">
            <LifeBuoy size={20} />
          </div>
          <h2 className="text-base font-semibold">{t("saving.recovery.title")}</h2>
        </div>
      }
      footer={
        <button className="ui-button-secondary ml-auto" data-testid="recovery-later" disabled={busy} onClick={() => setCopies([])}>
          {t("common.close")}
        </button>
      }
    >
      <p className="text-sm mb-3">{t("saving.recovery.body", { count: copies.length })}</p>
      <ul className="flex flex-col gap-2">
        {copies.map((copy) => (
          <li key={copy.id} data-testid="recovery-copy" className="flex items-center gap-2 rounded-lg border border-ui-border p-2 text-sm">
            <span className="flex-1 min-w-0 truncate">{t("saving.recovery.item", { title: title(copy), time: time(copy.savedAt) })}</span>
            <button className="ui-button-secondary" data-testid="recovery-discard" disabled={busy} onClick={() => void act(copy, false)}>
              {t("saving.recovery.discard")}
            </button>
            <button className="ui-button-primary" data-testid="recovery-restore" disabled={busy} onClick={() => void act(copy, true)}>
              {t("saving.recovery.restore")}
            </button>
          </li>
        ))}
      </ul>
    </RoadModal>
  );
}
