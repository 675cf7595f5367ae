import { describe, expect, it, vi } from "vitest";
import { createListController, type ListState, type ListStore } from "./listController";
import { todoShape, type TodoItem } from "./listFile";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function controllerOver(file: unknown, save: ListStore["save"] = async () => undefined) {
  const store = { load: vi.fn(async () => file), save: vi.fn(save), onSaveFailed: vi.fn() };
  const states: ListState<TodoItem>[] = [];
  const controller = createListController(store, todoShape, (s) => states.push(s));
  return { store, states, controller };
}

describe("a drawer list", () => {
  it.each([
    ["items that are not a list", { items: 5 }],
    ["a file that is no object", "oops"],
  ])("%s: read-only error, and nothing is written", async (_name, file) => {
    const { store, controller } = controllerOver(file);
    await controller.load();
    expect(controller.current().status).toBe("error");
    expect(controller.change([{ id: "n", text: "new", done: false }], "n")).toBe(false);
    expect(store.save).not.toHaveBeenCalled();
  });

  it("a failed read stays read-only until a read succeeds", async () => {
    const { store, controller } = controllerOver({ items: [] });
    store.load.mockRejectedValueOnce(new Error("disk"));
    await controller.load();
    expect(controller.current()).toEqual({ status: "error", error: "disk" });
    await controller.load();
    expect(controller.current().status).toBe("ready");
    expect(controller.change([{ id: "n", text: "new", done: false }], "n")).toBe(true);
    expect(store.save).toHaveBeenCalledWith([{ id: "n", text: "new", done: false }]);
  });

  it("a failed write is reported and marks the item unsaved until a write succeeds", async () => {
    const { store, controller } = controllerOver({ items: [] });
    await controller.load();
    store.save.mockRejectedValueOnce(new Error("full"));
    controller.change([{ id: "a", text: "a", done: false }], "a");
    await settle();
    expect(store.onSaveFailed).toHaveBeenCalledTimes(1);
    const failed = controller.current();
    expect(failed.status === "ready" && [...failed.unsaved]).toEqual(["a"]);
    expect(failed.status === "ready" && failed.items.map((i) => i.text)).toEqual(["a"]);
    controller.change([{ id: "a", text: "ab", done: false }], "a");
    await settle();
    const saved = controller.current();
    expect(saved.status === "ready" && saved.unsaved.size).toBe(0);
  });
});
