import { useEffect, useState } from "react";
import { assetUrl, emit, invoke, listen } from "../shell";
import { useTranslation } from "react-i18next";
import { changeLanguage } from "../base/i18n";

// The shell's demonstration view (opened with ?window=shell-demo): the way
// between page and core, three of the program's own commands answered on
// load, a command call, an event each way and a call the permission table
// refuses.

const box: React.CSSProperties = {
  border: "1px solid #cbd5e1",
  borderRadius: 8,
  padding: "12px 16px",
  margin: "12px 0",
};

function show(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value);
}

interface Feature {
  key: string;
  supported: boolean;
}

// A command's answer as text, or the text it was refused with.
async function answerOf<T>(name: string, args: Record<string, unknown>, shown: (value: T) => string) {
  try {
    return shown(await invoke<T>(name, args));
  } catch (error) {
    return (error as Error).message;
  }
}

export function ShellDemo() {
  const { t, i18n } = useTranslation();
  const [callResult, setCallResult] = useState<string | null>(null);
  const [coreEvent, setCoreEvent] = useState<string | null>(null);
  const [pageEvent, setPageEvent] = useState<string | null>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [folder, setFolder] = useState<string | null>(null);
  const [roundTrip, setRoundTrip] = useState<string | null>(null);
  const [picture, setPicture] = useState<"loaded" | "failed" | null>(null);
  const [greeting, setGreeting] = useState<string | null>(null);
  const [pages, setPages] = useState<string | null>(null);
  const [features, setFeatures] = useState<string | null>(null);

  useEffect(() => {
    const unlisten = listen("demo-core-event", (payload) => setCoreEvent(show(payload)));
    // Closing the main window asks the page first. Nothing is left to save
    // here, so the page lets the core's exit run at once; a shell without it
    // (the shell's own demonstration) just closes the window.
    const unlistenExit = listen("app-exit-requested", () => {
      invoke("cmd_begin_app_exit").catch(() =>
        invoke("plugin:window|destroy", { label: "main" }).catch(() => undefined),
      );
    });
    const unlistenSave = listen("trigger-auto-save", () => {
      emit("auto-save-done", null).catch(() => undefined);
    });
    // The window is created hidden and shown once its saved place is back.
    invoke("plugin:window-state|restore_state", { label: "main" }).catch(() => undefined);
    return () => {
      unlisten();
      unlistenExit();
      unlistenSave();
    };
  }, []);

  // Three of the program's own commands, answered through its dispatcher.
  useEffect(() => {
    answerOf<string>("greet", { name: "Pennwick" }, show).then(setGreeting);
    answerOf<number>("calculate_pages", { charCount: 1000, charsPerLine: 20, linesPerPage: 20 }, String).then(
      setPages,
    );
    answerOf<Feature[]>("get_feature_registry", {}, (rows) =>
      rows
        .filter((row) => row.supported)
        .map((row) => row.key)
        .join(", "),
    ).then(setFeatures);
  }, []);

  const call = async () => {
    try {
      setCallResult(show(await invoke("ping", { text: "こんにちは" })));
    } catch (error) {
      setCallResult((error as Error).message);
    }
  };

  const sendEvent = async () => {
    const payload = { text: "ページから", sent: Date.now() };
    try {
      await emit("demo-page-event", payload);
      setPageEvent(show(await invoke("demo_last_page_event")));
    } catch (error) {
      setPageEvent((error as Error).message);
    }
  };

  const askEvent = async () => {
    try {
      await invoke("demo_emit", { event: "demo-core-event", payload: { text: "コアから" } });
    } catch (error) {
      setCoreEvent((error as Error).message);
    }
  };

  const tryRefused = async () => {
    try {
      await invoke("plugin:window|close", { label: "main" });
      setRefusal("ok");
    } catch (error) {
      setRefusal((error as Error).message);
    }
  };

  // A folder picked in the dialog is in reach of the file system and the asset
  // protocol from then on.
  const pickFolder = async () => {
    try {
      const picked = await invoke<string | null>("plugin:dialog|open", {
        directory: true,
        title: t("demo.pick_title"),
      });
      if (picked !== null) {
        setPicture(null);
        setFolder(picked);
      }
    } catch (error) {
      setFolder((error as Error).message);
    }
  };

  const writeAndRead = async () => {
    if (folder === null) return;
    const path = `${folder}/demo-note.txt`;
    try {
      await invoke("plugin:fs|write_text_file", { path, contents: t("demo.roundtrip_text") });
      setRoundTrip(await invoke<string>("plugin:fs|read_text_file", { path }));
    } catch (error) {
      setRoundTrip((error as Error).message);
    }
  };

  const none = t("demo.none");
  return (
    <main style={{ fontFamily: "sans-serif", maxWidth: 720, margin: "24px auto", color: "#0f172a" }}>
      <header style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <img src="/app-icon.svg" width={32} height={32} alt="" />
        <h1 style={{ fontSize: 22, margin: 0 }}>{t("demo.title")}</h1>
        <span style={{ color: "#475569" }}>{t("demo.subtitle")}</span>
        <button
          style={{ marginLeft: "auto" }}
          data-testid="language"
          onClick={() => void changeLanguage(i18n.language === "ja" ? "en" : "ja")}
        >
          {t("demo.language")}
        </button>
      </header>
      <section style={box} data-testid="core-answers">
        <h2 style={{ fontSize: 16, margin: "0 0 8px" }}>{t("core.title")}</h2>
        <p>
          {t("core.greeting")}: <output data-testid="greet-result">{greeting ?? none}</output>
        </p>
        <p>
          {t("core.pages")}: <output data-testid="pages-result">{pages ?? none}</output>
        </p>
        <p>
          {t("core.features")}: <output data-testid="features-result">{features ?? none}</output>
        </p>
      </section>
      <section style={box}>
        <button data-testid="call" onClick={call}>
          {t("demo.call")}
        </button>
        <p>
          {t("demo.call_result")}: <output data-testid="call-result">{callResult ?? none}</output>
        </p>
      </section>
      <section style={box}>
        <button data-testid="ask-event" onClick={askEvent}>
          {t("demo.ask_event")}
        </button>
        <p>
          {t("demo.event_result")}: <output data-testid="event-result">{coreEvent ?? none}</output>
        </p>
      </section>
      <section style={box}>
        <button data-testid="emit" onClick={sendEvent}>
          {t("demo.emit")}
        </button>
        <p>
          {t("demo.emit_result")}: <output data-testid="emit-result">{pageEvent ?? none}</output>
        </p>
      </section>
      <section style={box}>
        <button data-testid="refused" onClick={tryRefused}>
          {t("demo.refused")}
        </button>
        <p>
          {t("demo.refused_result")}: <output data-testid="refused-result">{refusal ?? none}</output>
        </p>
      </section>
      <section style={box}>
        <button data-testid="pick" onClick={pickFolder}>
          {t("demo.pick")}
        </button>{" "}
        <button data-testid="roundtrip" onClick={writeAndRead} disabled={folder === null}>
          {t("demo.roundtrip")}
        </button>
        <p>
          {t("demo.picked_result")}: <output data-testid="picked-result">{folder ?? none}</output>
        </p>
        <p>
          {t("demo.roundtrip_result")}: <output data-testid="roundtrip-result">{roundTrip ?? none}</output>
        </p>
        <p style={{ display: "flex", alignItems: "center", gap: 8 }}>
          {t("demo.asset_result")}:{" "}
          <output data-testid="asset-result">
            {picture === null ? none : t(picture === "loaded" ? "demo.asset_loaded" : "demo.asset_failed")}
          </output>
          {folder !== null && (
            <img
              data-testid="asset-image"
              src={assetUrl(`${folder}/picture.png`)}
              width={48}
              height={48}
              alt=""
              style={{ imageRendering: "pixelated", border: "1px solid #cbd5e1" }}
              onLoad={() => setPicture("loaded")}
              onError={() => setPicture("failed")}
            />
          )}
        </p>
      </section>
    </main>
  );
}
