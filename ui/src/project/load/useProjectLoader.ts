import { activityProvider } from "../../activity/providers";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, isInShell } from "../../shell";
import { Log } from "../../base/logging/logger";
import {
  appSessionStartTimeAtom,
  currentProjectIdAtom,
  projectMetadataAtom,
  projectPathAtom,
  projectStateAtom,
  type ProjectState,
} from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { peekFsmStore } from "../fsmStore";
import { benchmarkText } from "./benchmarkLog";
import { loadRefusalAtom, refusalOf } from "./refusal";
import { createLoadRoad, type MigrationPlan, type ProjectIoEvent, type ProjectMetadata, type RepairReport } from "./loadRoad";

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Sends one project_io event; a refusal is logged, never thrown.
export async function sendProjectIo(event: ProjectIoEvent): Promise<void> {
  try {
    const store = peekFsmStore();
    if (store !== null) await store.sendEvent("project_io", event);
    else await invoke("send_fsm_event", { fsmId: "project_io", event });
  } catch (error) {
    Log.error("LfcEnterStateFailed", `Failed to send ${event}: ${message(error)}`);
  }
}

export function useProjectIoEvents() {
  return useMemo(
    () => ({
      startLoading: () => sendProjectIo("LOAD_START"),
      loadSuccess: () => sendProjectIo("LOAD_SUCCESS"),
      loadFail: () => sendProjectIo("LOAD_FAIL"),
      closeProject: () => sendProjectIo("CLOSE_PROJECT"),
    }),
    [],
  );
}

// The loader of one screen: its own in-flight load, dialogs and writing
// session around the shared load road.
export function useProjectLoader() {
  const { t, i18n } = useTranslation();
  const [repairReport, setRepairReport] = useState<RepairReport | null>(null);
  const [isRepairDialogOpen, setIsRepairDialogOpen] = useState(false);
  const [migrationPlan, setMigrationPlan] = useState<MigrationPlan | null>(null);
  const [isMigrationDialogOpen, setIsMigrationDialogOpen] = useState(false);
  const [pendingPath, setPendingPath] = useState<string | null>(null);
  const [appSessionId, setAppSessionId] = useState<string | null>(null);
  const latest = useRef({ t, language: i18n.language });
  latest.current = { t, language: i18n.language };

  const writeBenchmarkLog = useCallback(async (kind: string) => {
    if (!isInShell()) return;
    try {
      const stamps = await invoke<[number, number]>("get_startup_timestamps");
      const boot = window.__JS_BOOT_TIME__ ?? Date.now();
      Log.info("AppBenchmarkReport", benchmarkText(latest.current.t, stamps, boot, Date.now()));
      Log.tmp("Startup", `Benchmark written for ${kind}`);
    } catch (error) {
      Log.error("AppBenchmarkFailed", `Failed to write benchmark log: ${message(error)}`);
    }
  }, []);

  const road = useMemo(
    () =>
      createLoadRoad({
        inShell: isInShell(),
        call: (name, args) => invoke(name, args),
        send: sendProjectIo,
        projectState: () => projectStore.get(projectStateAtom),
        setLocalProjectState: (state: ProjectState) => projectStore.set(projectStateAtom, state),
        setProjectPath: (path) => projectStore.set(projectPathAtom, path),
        setMetadata: (metadata) => projectStore.set(projectMetadataAtom, metadata),
        setProjectId: (id) => projectStore.set(currentProjectIdAtom, id),
        activity: (id) => void activityProvider.setProjectId(id),
        setSessionStart: (time) => projectStore.set(appSessionStartTimeAtom, time),
        language: () => latest.current.language,
        askMigration: (plan, folder) => {
          setMigrationPlan(plan);
          setPendingPath(folder);
          setIsMigrationDialogOpen(true);
        },
        askRepair: (report, folder) => {
          setRepairReport(report);
          setPendingPath(folder);
          setIsRepairDialogOpen(true);
        },
        refused: (error) => projectStore.set(loadRefusalAtom, refusalOf(error)),
        closeDialogs: () => {
          projectStore.set(loadRefusalAtom, null);
          setIsMigrationDialogOpen(false);
          setIsRepairDialogOpen(false);
          setMigrationPlan(null);
          setRepairReport(null);
        },
        readMetadata: async (): Promise<ProjectMetadata> => {
          const now = new Date().toISOString();
          return { id: "mock-project-id", name: "Mock Project", version: "1.0.0", created_at: now, updated_at: now };
        },
        benchmark: () => writeBenchmarkLog("Project"),
        now: () => Date.now(),
        log: Log,
      }),
    [writeBenchmarkLog],
  );

  const loadProjectData = useCallback(
    async (path: string, isSample = false, everyRecord = false) => {
      await road.loadProjectData(path, isSample, everyRecord);
      setAppSessionId(road.sessionId());
    },
    [road],
  );

  // The page is going away: this loader's writing session ends with it.
  useEffect(() => {
    const unload = () => road.closeSessionOnUnload();
    window.addEventListener("beforeunload", unload);
    return () => window.removeEventListener("beforeunload", unload);
  }, [road]);

  return {
    repairReport,
    setRepairReport,
    isRepairDialogOpen,
    setIsRepairDialogOpen,
    migrationPlan,
    isMigrationDialogOpen,
    setIsMigrationDialogOpen,
    pendingPath,
    setPendingPath,
    appSessionId,
    setAppSessionId,
    loadProjectData,
    writeBenchmarkLog,
  };
}

export type ProjectLoader = ReturnType<typeof useProjectLoader>;
