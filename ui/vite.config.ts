import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { creditsPlugin } from "./build/credits";

const uiDir = fileURLToPath(new URL(".", import.meta.url));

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
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "build/**/*.test.ts"],
  },
});
