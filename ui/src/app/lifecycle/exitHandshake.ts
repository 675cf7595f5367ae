// The page's side of the exit: the core prevents the window's close and asks
// the page; the page asks its providers, starts the core's exit sequence and
// answers its save requests. React-free so that the tests drive it alone.

export interface ExitDeps {
  call(name: "cmd_begin_app_exit" | "cmd_final_shutdown"): Promise<unknown>;
  emit(event: "auto-save-done", payload: Record<string, never>): Promise<void>;
  runExitSave(): Promise<void>;
  runBeforeSwitchFlush(): Promise<void>;
  // Asked in order whether the exit may go on; the first false vetoes it.
  providers(): Array<() => Promise<boolean> | boolean>;
  log: {
    info(code: "AppSystemStatus", message: string): void;
    warn(code: "AppSystemStatus", message: string): void;
    error(code: "AppSystemStatus", message: string): void;
    tmp(feature: string, message: string): void;
  };
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createExitHandshake(deps: ExitDeps) {
  let exiting = false;
  let exitSaveDone = false;

  const answer = () => deps.emit("auto-save-done", {}).catch(() => undefined);

  async function handleExit(): Promise<void> {
    if (exiting) return;
    exiting = true;
    deps.log.info("AppSystemStatus", "App exit requested. Starting cleanup sequence...");
    for (const provider of deps.providers()) {
      let proceed = false;
      try {
        proceed = await provider();
      } catch {
        proceed = false;
      }
      if (!proceed) {
        deps.log.warn("AppSystemStatus", "Exit vetoed by a provider.");
        exiting = false;
        return;
      }
    }
    try {
      await deps.call("cmd_begin_app_exit");
    } catch (error) {
      deps.log.error("AppSystemStatus", `cmd_begin_app_exit failed: ${message(error)}`);
      try {
        await deps.call("cmd_final_shutdown");
      } catch (fallback) {
        deps.log.error("AppSystemStatus", `Final shutdown fallback failed: ${message(fallback)}`);
      }
    }
  }

  async function onTriggerAutoSave(): Promise<void> {
    if (exitSaveDone) {
      deps.log.tmp("FSM", "[useAppLifecycle] trigger-auto-save ignored (exit save already done)");
      await answer();
      return;
    }
    deps.log.tmp("FSM", "[useAppLifecycle] trigger-auto-save received");
    try {
      if (exiting) {
        await deps.runExitSave();
        exitSaveDone = true;
      } else {
        await deps.runBeforeSwitchFlush();
      }
      deps.log.tmp("FSM", "[useAppLifecycle] auto-save finished");
    } catch (error) {
      deps.log.warn("AppSystemStatus", `Exit save failed: ${message(error)}`);
    }
    await answer();
    deps.log.tmp("FSM", "[useAppLifecycle] emitted auto-save-done");
  }

  return { handleExit, onTriggerAutoSave, flags: () => ({ exiting, exitSaveDone }) };
}
