import { useSetAtom } from "jotai";
import { FileWarning } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Log } from "../base/logging/logger";
import { projectStore } from "../base/state/stores";
import { repairRequestAtom } from "../project/dialogs/repairRequest";
import type { RepairReport, RepairResult } from "../project/load/loadRoad";
import { invokeLong, isInShell } from "../shell";

// The file as the writer finds it in the project folder: from the folder
// that holds the data files down ("binds/….json").
export function projectRelative(file: string): string {
  const parts = file.split(/[\\/]/);
  const at = parts.findIndex((part) => part === "binds" || part === "AssetMetadata" || part === "nodes");
  return at >= 0 ? parts.slice(at).join("/") : parts[parts.length - 1] || file;
}

// The damaged files of the open project, checked when it opens, when the
// shown bind changes and when the writer comes back to the window (files
// may have been changed from outside meanwhile).
function useDamagedFiles(projectPath: string | null, bindId: string | null): RepairResult[] {
  const [damaged, setDamaged] = useState<RepairResult[]>([]);
  const [focus, setFocus] = useState(0);
  useEffect(() => {
    const again = () => setFocus((n) => n + 1);
    window.addEventListener("focus", again);
    return () => window.removeEventListener("focus", again);
  }, []);
  useEffect(() => {
    if (projectPath === null || !isInShell()) return setDamaged([]);
    let live = true;
    // The report names every file checked: for a long book, half a megabyte.
    invokeLong<RepairReport>("check_project_data", {})
      .then((report) => live && setDamaged((report.results ?? []).filter((r) => r.status === "ERROR")))
      .catch((error) => Log.warn("AppInfo", `Project data check failed: ${error instanceof Error ? error.message : String(error)}`));
    return () => void (live = false);
  }, [projectPath, bindId, focus]);
  return damaged;
}

// Above the tree: which files of the book could not be read, and the way to
// their repair (the project is opened again, which shows the repair dialog).
export function DamagedFilesNotice({ projectPath, bindId }: { projectPath: string | null; bindId: string | null }) {
  const { t } = useTranslation();
  const damaged = useDamagedFiles(projectPath, bindId);
  const request = useSetAtom(repairRequestAtom, { store: projectStore });
  if (damaged.length === 0 || projectPath === null) return null;
  return (
    <div data-testid="binder-damaged" role="alert" className="mx-3 mb-2 rounded-lg border border-ui-warning-border bg-ui-warning-bg p-2.5 text-xs text-ui-text">
      <div className="flex items-center gap-2 font-semibold">
        <FileWarning size={14} className="shrink-0 text-ui-warning" aria-hidden="true" />
        {t("sidebar.damaged_files", { count: damaged.length })}
      </div>
      <ul className="mt-1.5 flex flex-col gap-0.5" data-testid="binder-damaged-files">
        {damaged.map((result) => (
          <li key={result.file} className="truncate font-mono" title={result.details ?? ""}>
            {projectRelative(result.file)}
          </li>
        ))}
      </ul>
      <p className="mt-1.5">{t("sidebar.damaged_files_hint")}</p>
      <button type="button" data-testid="binder-damaged-repair" onClick={() => request(projectPath)} className="ui-button-primary mt-2 !px-2.5 !py-1 !text-xs">
        {t("repair.open_node_repair")}
      </button>
    </div>
  );
}
