import { invoke } from "../../shell";
import { i18n } from "../i18n";
import { Log } from "../logging/logger";
import { NativeDialogs } from "../kit/nativeDialogs";

interface Offered {
  version: string;
  currentVersion?: string;
}

// A click this soon after a check ended belongs to the same request: a
// double click on the bar item runs one check, also when the first one's
// answer came back at once.
export const REPEAT_WINDOW_MS = 1000;

let running: Promise<void> | null = null;
let endedAt = Number.NEGATIVE_INFINITY;

// The update check the activity bar runs. A second click while one runs, or
// right after, joins it instead of starting another.
export function checkForUpdates(now: () => number = Date.now): Promise<void> {
  if (running === null && now() - endedAt < REPEAT_WINDOW_MS) return Promise.resolve();
  running ??= run().finally(() => {
    running = null;
    endedAt = now();
  });
  return running;
}

async function run(): Promise<void> {
  const t = i18n.t.bind(i18n);
  const title = t("updater.title");
  Log.info("AppSystemStatus", "Starting manual update check");
  try {
    const version = await invoke<string>("plugin:app|version");
    const update = await invoke<Offered | null>("plugin:updater|check");
    if (update === null) {
      await NativeDialogs.message(t("updater.already_latest", { version }), { title, kind: "info" });
      return;
    }
    const yes = await NativeDialogs.ask(t("updater.found_msg", { version: update.version, currentVersion: version }), {
      title,
      kind: "info",
      okLabel: t("common.yes"),
      cancelLabel: t("common.no"),
    });
    if (!yes) return;
    Log.info("AppSystemStatus", `Starting download and install of update ${update.version}`);
    await invoke("plugin:updater|download_and_install");
    await NativeDialogs.message(t("updater.install_complete"), { title, kind: "info" });
  } catch (error) {
    const text = error instanceof Error ? error.message : String(error);
    Log.error("AppInitializationFailed", `Update check failed: ${text}`);
    await NativeDialogs.message(t("updater.failed_msg", { error: text }), { title, kind: "error" }).catch(() => undefined);
  }
}
