import { describe, expect, it } from "vitest";
import { localDate, readItems, scheduleShape, sortedByDueDate, todoShape } from "./listFile";

describe("reading a drawer's list file", () => {
  it.each([
    ["a missing list is empty", { other: 1 }, { ok: true, items: [] }],
    ["an empty list", { items: [] }, { ok: true, items: [] }],
    ["items that are a number are refused", { items: 5 }, false],
    ["a file that is a list is refused", [1, 2], false],
    ["a file that is text is refused", "todos", false],
    ["an item without an id is refused", { items: [{ text: "x" }] }, false],
    ["a null reply is refused", null, false],
  ])("%s", (_name, reply, expected) => {
    const read = readItems(reply, todoShape);
    if (expected === false) expect(read.ok).toBe(false);
    else expect(read).toEqual(expected);
  });

  it("keeps fields it does not know and fills the ones it needs", () => {
    const read = readItems({ items: [{ id: "a", text: "draft", done: true, colour: "red" }, { id: "b" }] }, todoShape);
    expect(read).toEqual({
      ok: true,
      items: [
        { id: "a", text: "draft", done: true, colour: "red" },
        { id: "b", text: "", done: false },
      ],
    });
  });

  it("lists the schedule by due date whatever the order of adding", () => {
    const read = readItems(
      { items: [{ id: "1", title: "a", due_date: "2025-03-01" }, { id: "2", title: "b", due_date: "2024-12-31" }, { id: "3", title: "c", due_date: "2025-01-15" }] },
      scheduleShape,
    );
    if (!read.ok) throw new Error(read.error);
    expect(sortedByDueDate(read.items).map((i) => i.due_date)).toEqual(["2024-12-31", "2025-01-15", "2025-03-01"]);
    expect(read.items.map((i) => i.id)).toEqual(["1", "2", "3"]);
  });

  it("today's local date has the date field's form", () => {
    expect(localDate(new Date(2025, 0, 5, 23, 59))).toBe("2025-01-05");
  });
});
