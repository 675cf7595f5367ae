import { afterEach, describe, expect, it, vi } from "vitest";
import * as bridge from "../../shell";
import { CoreRejection } from "../../shell";
import { i18n } from "../../base/i18n";
import { checkForUpdates, REPEAT_WINDOW_MS } from "./updateCheck";

afterEach(() => vi.restoreAllMocks());

// Answers the shell's calls; the native dialogs answer with `yes`.
function shell(update: unknown, yes = false) {
  return vi.spyOn(bridge, "invoke").mockImplementation(async (name: string) => {
    if (name === "plugin:app|version") return "0.0.1";
    if (name === "plugin:updater|check") {
      if (update instanceof Error) throw update;
      return update;
    }
    if (name === "plugin:dialog|ask") return yes;
    return null;
  });
}

// Each test clicks well after the one before, outside the repeat window.
let clock = 1_000_000;
const later = () => {
  clock += 10 * REPEAT_WINDOW_MS;
  const at = clock;
  return () => at;
};

const calls = (spy: ReturnType<typeof shell>) => spy.mock.calls.map(([name, args]) => [name, (args as { message?: string })?.message]);

describe("the update check", () => {
  it("runs one check for two quick clicks, also after a quick answer", async () => {
    clock += 10 * REPEAT_WINDOW_MS;
    const spy = shell(null);
    await Promise.all([checkForUpdates(() => clock), checkForUpdates(() => clock)]);
    clock += REPEAT_WINDOW_MS - 1;
    await checkForUpdates(() => clock);
    expect(spy.mock.calls.filter(([name]) => name === "plugin:updater|check")).toHaveLength(1);
    clock += 10 * REPEAT_WINDOW_MS;
    await checkForUpdates(() => clock);
    expect(spy.mock.calls.filter(([name]) => name === "plugin:updater|check")).toHaveLength(2);
  });

  it.each([
    ["no update", null, false, ["plugin:dialog|message", "現在ご使用のバージョン (0.0.1) は最新です。"]],
    ["a declined update", { version: "0.2.0" }, false, ["plugin:dialog|ask", expect.stringContaining("新しいバージョン (0.2.0)")]],
    ["a refused update", new CoreRejection("Update refused: bad signature"), false, ["plugin:dialog|message", "アップデートの安全を確かめられなかったため、中止しました。\n\nUpdate refused: bad signature"]],
  ])("shows the right dialog last for %s", async (_name, update, yes, last) => {
    const spy = shell(update, yes);
    await checkForUpdates(later());
    const seen = calls(spy);
    expect(seen.at(-1)).toEqual(last);
    expect(seen.some(([name]) => name === "plugin:updater|download_and_install")).toBe(false);
  });

  // The core's words stay beneath, for whoever has to look into it.
  it.each([
    ["ja", "Update check failed: Could not resolve host", "アップデートサーバーに接続できませんでした。"],
    ["en", "Update check failed: Could not resolve host", "The update server could not be reached."],
    ["ja", "Update check failed: the manifest is no JSON object", "アップデートサーバーの返した情報を読み取れませんでした。"],
    ["en", "Update download failed: HTTP 404", "The update could not be downloaded."],
    ["ja", "Command not found", "アップデートを確認できませんでした。"],
  ])("tells a failure in %s: %s", async (language, core, sentence) => {
    await i18n.changeLanguage(language);
    try {
      const spy = shell(new CoreRejection(core));
      await checkForUpdates(later());
      const [name, message] = calls(spy).at(-1)!;
      expect(name).toBe("plugin:dialog|message");
      expect(message?.split("\n\n")[0]).toMatch(new RegExp(`^${sentence.replace(/[.]/g, "\\.")}`));
      expect(message?.endsWith(`\n\n${core}`)).toBe(true);
    } finally {
      await i18n.changeLanguage("ja");
    }
  });

  it("installs an accepted update and says so", async () => {
    const spy = shell({ version: "0.2.0" }, true);
    await checkForUpdates(later());
    const names = spy.mock.calls.map(([name]) => name);
    expect(names.slice(-2)).toEqual(["plugin:updater|download_and_install", "plugin:dialog|message"]);
  });
});
