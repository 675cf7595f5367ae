import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import "./styles/theme.css";
// The areas' texts reach the dictionaries before anything is shown.
import "./app/texts";
import { App } from "./app/App";
import { AppProviders } from "./app/AppProviders";
import { FsmDebuggerWindow } from "./app/debugger/FsmDebuggerWindow";
import { i18n } from "./base/i18n";
import { Log } from "./base/logging/logger";
import { startProfiler } from "./base/logging/profiler";
import { SkinProvider } from "./app/SkinProvider";
import { ShellDemo } from "./app/ShellDemo";

declare global {
  interface Window {
    __BOOT_TIME__?: number;
    __JS_BOOT_TIME__?: number;
  }
}

window.__BOOT_TIME__ = performance.now();
window.__JS_BOOT_TIME__ = Date.now();
void startProfiler();
Log.initGlobalErrorLogging();

const kind = new URLSearchParams(window.location.search).get("window");
window.addEventListener("contextmenu", (event) => event.preventDefault());

const page =
  kind === "fsm-debugger" ? (
    <FsmDebuggerWindow />
  ) : kind === "shell-demo" ? (
    <ShellDemo />
  ) : (
    <AppProviders>
      <App />
      <SkinProvider />
    </AppProviders>
  );

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>{page}</I18nextProvider>
  </StrictMode>,
);
