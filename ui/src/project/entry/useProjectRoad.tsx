import { useAtom } from "jotai";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isInShell } from "../../shell";
import { InputDialog } from "../../base/kit/InputDialog";
import { NativeDialogs } from "../../base/kit/nativeDialogs";
import { Log } from "../../base/logging/logger";
import { MigrationDialog } from "../dialogs/MigrationDialog";
import { projectStore } from "../../base/state/stores";
import { RepairDialog } from "../dialogs/RepairDialog";
import { repairRequestAtom } from "../dialogs/repairRequest";
import { useProjectLoader } from "../load/useProjectLoader";
import { projectEntries } from "./projectEntries";
import { useProjectEventListeners } from "./useProjectEventListeners";

// The main screen's side of the load road: its loader, the landing screen's
// actions, the menu's events and the dialogs they open.
export function useProjectRoad() {
  const { t } = useTranslation();
  const loader = useProjectLoader();
  const [newProjectOpen, setNewProjectOpen] = useState(false);
  // The folder the core's menu sent with its new-project request.
  const [newProjectFolder, setNewProjectFolder] = useState<string | null>(null);

  const entries = useMemo(
    () =>
      projectEntries({
        inShell: isInShell(),
        call: (name, args) => invoke(name, args),
        openDialog: (options) => NativeDialogs.open(options),
        load: (path, sample) => loader.loadProjectData(path, sample),
        alertInvalid: () => window.alert(t("app.alerts.invalid_project")),
        logError: (code, text) => Log.error(code, text),
      }),
    [loader.loadProjectData, t],
  );

  const openNewProject = (folder: string | null) => {
    loader.setPendingPath(folder);
    setNewProjectFolder(folder);
    setNewProjectOpen(true);
  };
  useProjectEventListeners(loader, openNewProject);

  // The open project goes the road again: its check, of every record, shows
  // the repair dialog.
  const [repairRequest, setRepairRequest] = useAtom(repairRequestAtom, { store: projectStore });
  useEffect(() => {
    if (repairRequest === null) return;
    setRepairRequest(null);
    void loader.loadProjectData(repairRequest, false, true);
  }, [repairRequest, setRepairRequest, loader.loadProjectData]);

  const actions = {
    onOpen: () => void entries.openProject().catch((error) => Log.error("AppProjectLoadFailed", `Failed to open project: ${String(error)}`)),
    onNew: () => openNewProject(null),
    onSample: () => void entries.openSample().catch((error) => console.error("Failed to load sample project:", error)),
  };

  // A dialog's success loads its folder again; its cancel forgets the folder.
  const reopen = (setOpen: (open: boolean) => void) => () => {
    const folder = loader.pendingPath;
    setOpen(false);
    if (folder !== null) void loader.loadProjectData(folder);
  };
  const forget = (setOpen: (open: boolean) => void) => () => {
    setOpen(false);
    loader.setPendingPath(null);
  };

  const dialogs = (
    <>
      <InputDialog
        isOpen={newProjectOpen}
        title={t("editor.new_project")}
        placeholder={t("editor.project_name_placeholder")}
        onCancel={() => setNewProjectOpen(false)}
        onConfirm={(name) => {
          void entries.createProject(name, newProjectFolder).then((done) => {
            if (done) setNewProjectOpen(false);
          });
        }}
      />
      {loader.isMigrationDialogOpen && loader.migrationPlan && loader.pendingPath && (
        <MigrationDialog
          folder={loader.pendingPath}
          plan={loader.migrationPlan}
          onSuccess={reopen(loader.setIsMigrationDialogOpen)}
          onCancel={forget(loader.setIsMigrationDialogOpen)}
        />
      )}
      {loader.isRepairDialogOpen && loader.repairReport && loader.pendingPath && (
        <RepairDialog
          folder={loader.pendingPath}
          report={loader.repairReport}
          onSuccess={reopen(loader.setIsRepairDialogOpen)}
          onCancel={forget(loader.setIsRepairDialogOpen)}
        />
      )}
    </>
  );
  return { loader, actions, dialogs };
}
