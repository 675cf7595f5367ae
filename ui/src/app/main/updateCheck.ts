import { invoke } from "../../shell";
import { i18n } from "../../base/i18n";
import { Log } from "../../base/logging/logger";
import { coreErrorDetail, explainCoreError, type CoreErrorRule } from "../../base/kit/coreError";
import { NativeDialogs } from "../../base/kit/nativeDialogs";

interface Offered {
  version: string;
  currentVersion?: string;
}

// A click this soon after a check ended belongs to the same request: a
// double click on the bar item runs one check, also when the first one's
// answer came back at once.
export const REPEAT_WINDOW_MS = 1000;

// The core's update failures by the words its messages open with.
export const UPDATE_ERRORS: readonly CoreErrorRule[] = [
  { match: /^Update check failed: (?:the manifest|`)/, key: "updater.errors.bad_manifest" },
  { match: /^Update check failed: /, key: "updater.errors.unreachable" },
  { match: /^Update (?:check )?refused: /, key: "updater.errors.refused" },
  { match: /^Update download failed: /, key: "updater.errors.download_failed" },
  { match: /^Update install failed: /, key: "updater.errors.install_failed" },
];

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
    const text = coreErrorDetail(error);
    Log.error("AppInitializationFailed", `Update check failed: ${text}`);
    await NativeDialogs.message(explainCoreError(error, UPDATE_ERRORS, "updater.errors.check_failed", t), { title, kind: "error" }).catch(
      () => undefined,
    );
  }
}
