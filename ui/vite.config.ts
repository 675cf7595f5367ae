import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The build output is embedded into the executable; the build system passes
// --outDir so that every build tree has its own copy.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    target: "es2022",
    sourcemap: false,
    // One stable set of files: the embedding tool hashes what lands here.
    modulePreload: { polyfill: false },
  },
  server: { port: 1420, strictPort: true, host: "localhost" },
});
