import { describe, expect, it } from "vitest";
import { refusalOf } from "./refusal";

// The core's refusal texts as the load road receives them.
describe("why a project stayed closed", () => {
  it.each([
    ["Failed to acquire lock (Project is likely open in another instance): Resource temporarily unavailable", { kind: "in_use" }],
    [
      "Auto migration failed: Project version 0.2.0 is newer than the app supports (0.1.0). Please update the app.",
      { kind: "newer", version: "0.2.0" },
    ],
    ["Failed to create lock file: /home/u/小説/.lock is a symbolic link, not a regular file", { kind: "lock_not_file" }],
    ["Failed to create lock file: /home/u/小説/.lock is a named pipe, not a regular file", { kind: "lock_not_file" }],
    ["Failed to create lock file: Permission denied", { kind: "lock_failed" }],
    ["Failed to create lock file: Read-only file system", { kind: "lock_failed" }],
    ["Not a project folder (no project.json.vpen): /home/u/x", { kind: "not_project" }],
    ["Database not initialized", { kind: "other", detail: "Database not initialized" }],
  ])("%s", (text, expected) => {
    expect(refusalOf(text)).toEqual(expected);
  });
});
