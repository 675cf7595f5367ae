// The drawers' list files: {"items": [...]}, each item an object with an id.
// Anything else is refused rather than read as empty, so that a later change
// cannot write an empty list over a file the page failed to understand.

export interface TodoItem {
  id: string;
  text: string;
  done: boolean;
}

export interface ScheduleItem {
  id: string;
  title: string;
  due_date: string;
}

export type ListRead<T> = { ok: true; items: T[] } | { ok: false; error: string };

type Raw = Record<string, unknown>;

const isObject = (value: unknown): value is Raw => value !== null && typeof value === "object" && !Array.isArray(value);

export function readItems<T extends { id: string }>(reply: unknown, shape: (item: Raw) => T): ListRead<T> {
  if (!isObject(reply)) return { ok: false, error: "The list file is not an object" };
  if (!("items" in reply) || reply.items === null) return { ok: true, items: [] };
  if (!Array.isArray(reply.items)) return { ok: false, error: "The list file's items are not a list" };
  const items: T[] = [];
  for (const item of reply.items) {
    if (!isObject(item) || typeof item.id !== "string") return { ok: false, error: "The list file holds an item without an id" };
    items.push(shape(item));
  }
  return { ok: true, items };
}

// Fields the page does not know are kept, so that they are written back.
export const todoShape = (item: Raw): TodoItem => ({
  ...item,
  id: item.id as string,
  text: typeof item.text === "string" ? item.text : "",
  done: item.done === true,
});

export const scheduleShape = (item: Raw): ScheduleItem => ({
  ...item,
  id: item.id as string,
  title: typeof item.title === "string" ? item.title : "",
  due_date: typeof item.due_date === "string" ? item.due_date : "",
});

export function sortedByDueDate<T extends { due_date: string }>(items: T[]): T[] {
  const collator = new Intl.Collator(undefined);
  return [...items].sort((a, b) => collator.compare(a.due_date, b.due_date));
}

export function localDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export const newId = () => crypto.randomUUID();
