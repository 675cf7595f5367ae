// The page's layers, from the bottom up:
//   shell/   the bridge to the core (and the generated command declarations);
//   styles/  the theme and the manuscript styles (CSS only);
//   base/    the foundation every area uses: kit, i18n, logging, settings, state;
//   the areas (activity, assets, binder, drawers, editor, export, project, and any
//            new top folder): they use the layers below and each other;
//   app/ and main.tsx  the application put together from the areas.
// Run with `npm run check:layers`; the rules' names are what a failure prints.
const below = "^src/(shell|styles)/";
const top = "^src/(app/|main\\.tsx$)";

module.exports = {
  forbidden: [
    {
      name: "no-circular",
      comment: "A circle of imports has no order to load or to read in; one side owns what both need.",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "shell-is-the-bottom",
      comment: "The bridge is how everything reaches the core, so it can lean on nothing of the page.",
      severity: "error",
      from: { path: "^src/shell/" },
      to: { path: "^src/", pathNot: "^src/shell/" },
    },
    {
      name: "base-imports-no-area",
      comment: "The foundation lies under every area: an import of an area or of app/ would run up.",
      severity: "error",
      from: { path: "^src/base/" },
      to: { path: "^src/", pathNot: ["^src/base/", below] },
    },
    {
      name: "areas-never-import-app",
      comment: "app/ is put together from the areas; an area reaching into it would run up.",
      severity: "error",
      from: { path: "^src/", pathNot: top },
      to: { path: top },
    },
    {
      name: "no-unresolvable",
      comment: "An import the cruiser cannot find would slip past every rule above.",
      severity: "error",
      from: {},
      to: { couldNotResolve: true, pathNot: "^virtual:" },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    // Type-only imports count: they tie the files together as much for a reader.
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { exportsFields: ["exports"], conditionNames: ["import", "require", "node", "default", "types"] },
    reporterOptions: { text: { highlightFocused: true } },
  },
};
