import { invoke, isInShell } from "../../shell";
import { sendableCode, type PageLogCode } from "./logCodes";
import type { LogCode } from "../../shell/commandTypes";

// Everything the page logs reaches the core's log through log_batch, in
// batches: logging never waits on the core.

export type Level = "Info" | "Warn" | "Error" | "Debug" | "Trace";

export interface LogEntry {
  level: Level;
  code: LogCode | null;
  feature: string;
  message: string;
  timestamp: number;
}

export type SendBatch = (entries: LogEntry[]) => Promise<unknown>;

export const FLUSH_INTERVAL_MS = 500;
export const MAX_BATCH = 50;

export function normaliseLevel(level: unknown): Level {
  if (typeof level !== "string") return "Info";
  switch (level.trim().toLowerCase()) {
    case "warn":
    case "warning":
      return "Warn";
    case "error":
      return "Error";
    case "debug":
      return "Debug";
    case "trace":
      return "Trace";
    default:
      return "Info";
  }
}

export class KestoLogger {
  private queue: LogEntry[] = [];
  private timer: ReturnType<typeof setTimeout> | null = null;
  private flushing = false;

  constructor(
    private readonly send: SendBatch,
    private readonly now: () => number = Date.now,
  ) {}

  push(level: Level, code: PageLogCode | null, feature: string, message: string): void {
    const sent = sendableCode(code, message);
    this.queue.push({ level, code: sent.code, feature, message: sent.message, timestamp: Math.floor(this.now() / 1000) });
    if (this.queue.length >= MAX_BATCH) {
      this.flush().catch((error) => console.error("[KestoLogger] flush failed:", error));
    } else if (this.timer === null) {
      this.arm();
    }
  }

  private arm(): void {
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flush().catch((error) => console.error("[KestoLogger] flush failed:", error));
    }, FLUSH_INTERVAL_MS);
  }

  async flush(): Promise<void> {
    if (this.flushing || this.queue.length === 0) return;
    this.flushing = true;
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const batch = this.queue.map((entry) => ({ ...entry, level: normaliseLevel(entry.level) }));
    this.queue = [];
    try {
      await this.send(batch);
    } catch (error) {
      console.error("[KestoLogger] Failed to send the log batch to the core:", error);
      console.group("Lost Logs");
      for (const entry of batch) console.log(`[${entry.level}] ${entry.message}`);
      console.groupEnd();
    } finally {
      this.flushing = false;
      if (this.queue.length > 0 && this.timer === null) this.arm();
    }
  }

  pending(): number {
    return this.queue.length;
  }
}

// Without the bridge there is no core to keep the lines.
const logger = new KestoLogger(async (entries) => {
  if (isInShell()) await invoke("log_batch", { entries });
});

// Closing a window first flushes what is still queued; the main window's
// close is carried out by the core's exit sequence, which ends the process.
if (typeof window !== "undefined") {
  window.addEventListener("beforeunload", () => {
    logger.flush().catch((error) => console.error(error));
  });
}

export function createLog(target: KestoLogger) {
  return {
    info: (code: PageLogCode | null | undefined, message: string) =>
      target.push("Info", code ?? null, "UI", message),
    warn: (code: PageLogCode | null | undefined, message: string) =>
      target.push("Warn", code ?? null, "UI", message),
    error: (code: PageLogCode | null | undefined, message: string) =>
      target.push("Error", code ?? null, "UI", message),
    tmp: (feature: string, message: string) => target.push("Info", null, `TMP:${feature}`, message),
    debug: (message: string) => void message,
    flush: () => target.flush(),
    initGlobalErrorLogging: () => initGlobalErrorLogging(target),
  };
}

// The shell's event system fails in one known way (a listener table entry
// without its handler id); only that failure is logged from here, every other
// error is reported by the page's early handlers.
function listenerId(text: string): string | null {
  if (!text.includes("listeners[") || !text.includes("].handlerId")) return null;
  const start = text.indexOf("listeners[") + "listeners[".length;
  const end = text.indexOf("]", start);
  return end > start ? text.slice(start, end) : "unknown";
}

let globalInstalled = false;

function initGlobalErrorLogging(target: KestoLogger): void {
  if (globalInstalled || typeof window === "undefined") return;
  globalInstalled = true;
  console.info("[LogRegistry] Global console attachment initialized.");
  window.addEventListener("error", (event) => {
    const id = listenerId(String(event.message ?? ""));
    if (id === null) return;
    console.error(`[CRITICAL EVENT ERROR] eventId: ${id}`);
    target.push(
      "Error",
      "UiError",
      "UI",
      `listeners[${id}].handlerId is undefined. Source: ${event.filename}:${event.lineno}`,
    );
  });
  window.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason as { message?: unknown } | undefined;
    const id = listenerId(String(reason?.message ?? reason ?? ""));
    if (id === null) return;
    console.error(`[CRITICAL REJECTION ERROR] eventId: ${id}`);
    target.push("Error", "UiError", "UI", `Unhandled Rejection: listeners[${id}].handlerId is undefined.`);
  });
}

export const Log = createLog(logger);
