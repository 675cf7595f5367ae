import { spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";

// The layer check (npm run check:layers) run over a copy of the page's
// sources with one wrong import planted per rule: it must name exactly the
// planted ones, so each rule bites and the real tree gives none of its own.
const ui = join(__dirname, "..");
const copy = mkdtempSync(join(tmpdir(), "vp-layers-"));
afterAll(() => rmSync(copy, { recursive: true, force: true }));

// Each planted file with the rules it must break (a circle is named once, at
// the first file the cruiser meets).
const planted: [file: string, text: string, rules: string[]][] = [
  ["src/binder/plantedUp.ts", 'export { MainApp } from "../app/main/MainApp";\n', ["areas-never-import-app"]],
  ["src/editor/plantedEntry.ts", 'import "../main";\n', ["areas-never-import-app"]],
  ["src/base/kit/plantedArea.ts", 'export { bindsAtom } from "../../binder/atoms";\n', ["base-imports-no-area"]],
  ["src/base/state/plantedApp.ts", 'export { App } from "../../app/App";\n', ["base-imports-no-area", "areas-never-import-app"]],
  ["src/shell/plantedBase.ts", 'export { Log } from "../base/logging/logger";\n', ["shell-is-the-bottom"]],
  ["src/export/plantedA.ts", 'import { b } from "./plantedB";\nexport const a = () => b;\n', ["no-circular"]],
  ["src/export/plantedB.ts", 'import { a } from "./plantedA";\nexport const b = () => a;\n', []],
  ["src/project/plantedMissing.ts", 'export * from "./noSuchFile";\n', ["no-unresolvable"]],
];

describe("the layer check", () => {
  it("names each import that runs up or round, and nothing in the real tree", () => {
    cpSync(join(ui, "src"), join(copy, "src"), { recursive: true });
    cpSync(join(ui, "tsconfig.json"), join(copy, "tsconfig.json"));
    symlinkSync(join(ui, "node_modules"), join(copy, "node_modules"));
    for (const [file, text] of planted) writeFileSync(join(copy, file), text);

    // The very command of the npm script, run where the copy is.
    const command = JSON.parse(readFileSync(join(ui, "package.json"), "utf8")).scripts["check:layers"] as string;
    const run = spawnSync("sh", ["-c", command.replace(".dependency-cruiser.cjs", join(ui, ".dependency-cruiser.cjs"))], {
      cwd: copy,
      encoding: "utf8",
      // Under CI=true the test runner's colours reach the cruiser too; plain
      // text keeps the report readable by the pattern below.
      env: { ...process.env, NO_COLOR: "1", FORCE_COLOR: "0", PATH: `${join(ui, "node_modules/.bin")}:${process.env.PATH}` },
    });
    // The cruiser's status counts its errors; a missing status means it never ran.
    expect(run.status, run.stderr).toBeGreaterThan(0);
    const report = run.stdout.replace(/\x1b\[[0-9;]*m/g, "");
    const found = [...report.matchAll(/^\s*error ([\w-]+): (\S+)/gm)].map(([, rule, from]) => `${rule} ${from}`);
    const wanted = planted.flatMap(([file, , rules]) => rules.map((rule) => `${rule} ${file}`));
    expect([...new Set(found)].sort()).toEqual(wanted.sort());
  }, 120_000);
});
