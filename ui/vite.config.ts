import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { creditsPlugin } from "./build/credits";

const uiDir = fileURLToPath(new URL(".", import.meta.url));
const testFiles = ["src/**/*.test.ts", "src/**/*.test.tsx", "build/**/*.test.ts"];
const ownProcess = ["src/activity/statusbar/StatusBar.test.tsx", "src/app/lifecycle/useAppLifecycle.test.ts"];

// The build output is embedded into the executable; the build system passes
// --outDir so that every build tree has its own copy.
export default defineConfig({
  plugins: [react(), tailwindcss(), creditsPlugin(uiDir)],
  base: "/",
  build: {
    target: "es2022",
    sourcemap: false,
    // One stable set of files: the embedding tool hashes what lands here.
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 2000,
  },
  server: { port: 1420, strictPort: true, host: "localhost" },
  test: {
    environment: "node",
    // The areas' texts are laid over the common dictionary by the application
    // (the foundation knows no area); every test sees them as the page does.
    setupFiles: ["src/app/texts.ts"],
    // Most files run in a context of their own inside shared workers: a
    // worker per file spent most of the run loading the DOM library again.
    // The two files below keep a process of their own: their mocks of the
    // shell do not hold inside such a context.
    projects: [
      { extends: true, test: { name: "page", pool: "vmThreads", include: testFiles, exclude: ownProcess } },
      { extends: true, test: { name: "page-own-process", pool: "forks", include: ownProcess } },
    ],
  },
});
