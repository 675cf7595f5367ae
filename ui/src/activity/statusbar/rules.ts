// The status bar's small decisions, kept apart from the views.

export const SWITCHABLE_ITEMS = ["saveStatus", "zenMode", "encoding", "keyCount", "activityStatus", "zoom", "version"] as const;
export type StatusBarItemId = (typeof SWITCHABLE_ITEMS)[number];

export const ITEM_LABEL_KEYS: Record<StatusBarItemId, string> = {
  saveStatus: "statusbar.items.save_status",
  zenMode: "statusbar.items.zen_mode",
  encoding: "statusbar.items.encoding",
  keyCount: "statusbar.items.key_count",
  activityStatus: "statusbar.items.activity_status",
  zoom: "statusbar.items.zoom",
  version: "statusbar.items.version",
};

export const EXPORT_STATES = ["outline", "candidate", "wip", "ready", "exclude"] as const;

export const FALLBACK_VERSION = "0.1.0";

// An item is shown unless its switch is explicitly off.
export const isShown = (items: Record<string, boolean>, id: StatusBarItemId) => items[id] !== false;

// Live and stored counts are both this project's today; the stored one covers
// what was typed before this page opened, the live one what comes after.
export const shownKeyCount = (live: number, stored: number) => Math.max(live, stored);

// A count in the page's language. The formatter is made once a language:
// making one (what toLocaleString does on every call) costs more than the
// status bar's whole drawing, and the key count is drawn again while the
// writer types.
const countFormats = new Map<string, Intl.NumberFormat>();
export function formatCount(count: number, language: string): string {
  let format = countFormats.get(language);
  if (format === undefined) {
    format = new Intl.NumberFormat(language);
    countFormats.set(language, format);
  }
  return format.format(count);
}

export const zoomLabel = (zoom: number) => `${Math.round(zoom * 100)}%`;

export function zenShortcut(osType: string | null, platform: string): string {
  const mac = osType !== null ? osType === "macos" : platform.includes("Mac");
  return mac ? "⌘+⌥+Z" : "Ctrl+Alt+Z";
}

// The second-level state names the label once the engine is calibrated.
export const activityLabelKey = (d1: string, calibrated: boolean) =>
  `analytics.activity.l1_status.${calibrated ? d1 : "Searching"}`;

// [start, end] in ms of the local day holding `now`.
export function localDay(now: Date): [number, number] {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  return [start, start + 86_400_000 - 1];
}
