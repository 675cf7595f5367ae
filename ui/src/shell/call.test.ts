import { afterEach, describe, expect, it, vi } from "vitest";
import { call } from "./call";
import * as bridge from "./index";

describe("call", () => {
  afterEach(() => vi.restoreAllMocks());

  it("passes the declared arguments and an empty object when there are none", async () => {
    const invoke = vi.spyOn(bridge, "invoke").mockResolvedValue(null);
    await call("cmd_load_bind", { bindId: "b1" });
    await call("cmd_list_binds");
    expect(invoke.mock.calls).toEqual([
      ["cmd_load_bind", { bindId: "b1" }],
      ["cmd_list_binds", {}],
    ]);
  });

  it("resolves with the reply and rejects with the core's text", async () => {
    vi.spyOn(bridge, "invoke").mockResolvedValueOnce({ removed: ["a"], refused: [] });
    const report = await call("cmd_empty_trash");
    expect(report.removed).toEqual(["a"]);
    vi.spyOn(bridge, "invoke").mockRejectedValueOnce(new bridge.CoreRejection("No active project"));
    await expect(call("cmd_load_assets")).rejects.toThrow("No active project");
  });
});

// Checked when the page's sources are type-checked: calls that do not match
// the declarations fail to compile.
export function refusedByTheDeclarations(): void {
  // @ts-expect-error a bind load needs its bind id
  void call("cmd_load_bind");
  // @ts-expect-error the argument key is camelCase
  void call("cmd_load_bind", { bind_id: "b" });
  // @ts-expect-error a bind load resolves with a bind, not a list
  const list: Promise<string[]> = call("cmd_load_bind", { bindId: "b" });
  void list;
}
