import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { Log } from "../../../base/logging/logger";

export type Surface = "toolbar" | "bubble";

export interface CatalogGroup {
  id: string;
  order: number;
}

export type WhenRule = { kind: "always" } | { kind: "nonEmptyTextSelection" } | { kind: "nodeSelection"; nodes?: string[] };

export type ItemAction =
  | { kind: "chain"; command: string }
  | { kind: "modal"; modal: string }
  | { kind: "select"; mark: string; attr: string; options: { value: string; labelKey: string }[] }
  | { kind: "colorPicker"; mark: string; attr: string; noneLabelKey: string }
  | { kind: "ui"; action: string };

export type ActiveRule = { kind: "mark" | "node"; name: string; attrs?: Record<string, unknown> } | { kind: "attr"; attrs: Record<string, unknown> };

export type ItemIcon = { kind: "lucide"; name: string } | { kind: "lucideWithLabel"; name: string; labelKey: string } | { kind: "textLabel" };

export interface CatalogItem {
  id: string;
  groupId: string;
  order: number;
  labelKey: string;
  supported: boolean;
  placements: { surface: Surface; priority: number }[];
  when: WhenRule;
  action: ItemAction;
  active?: ActiveRule | null;
  enabled?: { kind: "can"; command: string } | null;
  icon: ItemIcon;
}

export interface Catalog {
  groups: CatalogGroup[];
  items: CatalogItem[];
}

export interface PlacedItem {
  item: CatalogItem;
  surface: Surface;
  priority: number;
}

export type SelectionKind = { kind: "nodeSelection"; node: string } | { kind: "textSelection" } | { kind: "empty" };

const MISSING_GROUP_ORDER = 999;

// The items of one surface in the order they are drawn.
export function placedItems(catalog: Catalog, surface: Surface): PlacedItem[] {
  const groupOrder = new Map(catalog.groups.map((g) => [g.id, g.order]));
  const order = (id: string) => groupOrder.get(id) ?? MISSING_GROUP_ORDER;
  const placed = catalog.items.flatMap((item) =>
    item.supported ? item.placements.filter((p) => p.surface === surface).map((p) => ({ item, surface, priority: p.priority })) : [],
  );
  return placed.sort(
    (a, b) =>
      order(a.item.groupId) - order(b.item.groupId) ||
      a.item.order - b.item.order ||
      a.priority - b.priority ||
      a.item.id.localeCompare(b.item.id),
  );
}

// Consecutive items of one group, drawn between dividers.
export function groupRuns(items: PlacedItem[]): PlacedItem[][] {
  const runs: PlacedItem[][] = [];
  for (const placed of items) {
    const last = runs[runs.length - 1];
    if (last !== undefined && last[0].item.groupId === placed.item.groupId) last.push(placed);
    else runs.push([placed]);
  }
  return runs;
}

export function selectionKind(editor: Editor): SelectionKind {
  const { selection } = editor.state;
  if (selection instanceof NodeSelection) return { kind: "nodeSelection", node: selection.node.type.name };
  return selection.empty ? { kind: "empty" } : { kind: "textSelection" };
}

export function whenHolds(rule: WhenRule, selection: SelectionKind): boolean {
  switch (rule.kind) {
    case "always":
      return true;
    case "nonEmptyTextSelection":
      return selection.kind === "textSelection";
    case "nodeSelection":
      return selection.kind === "nodeSelection" && (rule.nodes ?? []).includes(selection.node);
    default:
      return false;
  }
}

export function isEnabled(item: CatalogItem, editor: Editor | null, selection: SelectionKind): boolean {
  if (editor === null || !whenHolds(item.when, selection)) return false;
  const command = item.enabled?.kind === "can" ? item.enabled.command : null;
  if (command === "undo") return editor.can().undo();
  if (command === "redo") return editor.can().redo();
  return true;
}

export function isActive(item: CatalogItem, editor: Editor | null): boolean {
  const rule = item.active;
  if (editor === null || rule === undefined || rule === null) return false;
  if (rule.kind === "attr") return editor.isActive(rule.attrs);
  return rule.attrs === undefined ? editor.isActive(rule.name) : editor.isActive(rule.name, rule.attrs);
}

export function currentValue(editor: Editor | null, mark: string, attr: string): string {
  if (editor === null) return "";
  const value = editor.getAttributes(mark)[attr];
  return value === undefined || value === null ? "" : String(value);
}

type Chain = ReturnType<Editor["chain"]>;

// The commands the catalogue may name; anything else is refused, so a
// newer core cannot make the page run an arbitrary editor command.
const CHAINS: Record<string, (chain: Chain) => Chain> = {
  undo: (c) => c.undo(),
  redo: (c) => c.redo(),
  unsetAllMarks: (c) => c.unsetAllMarks(),
  toggleBold: (c) => c.toggleBold(),
  toggleItalic: (c) => c.toggleItalic(),
  toggleUnderline: (c) => c.toggleUnderline(),
  toggleEmphasis: (c) => c.toggleEmphasis(),
  toggleSideLine: (c) => c.toggleSideLine(),
  toggleSideline: (c) => c.toggleSideLine(),
  toggleBox: (c) => c.toggleBox(),
  setRule: (c) => c.setRule(),
  setHorizontalRule: (c) => c.setRule(),
};

const ALIGN_PREFIX = "setTextAlign:";

export function chainFor(command: string): ((chain: Chain) => Chain) | null {
  if (command.startsWith(ALIGN_PREFIX)) {
    const alignment = command.slice(ALIGN_PREFIX.length);
    return (c) => c.setTextAlign(alignment);
  }
  return Object.hasOwn(CHAINS, command) ? CHAINS[command] : null;
}

export function runChain(editor: Editor, command: string): boolean {
  const build = chainFor(command);
  if (build === null) {
    Log.warn("AppInfo", `[EditorActions] unknown chain command: ${command}`);
    return false;
  }
  return build(editor.chain().focus()).run();
}

const UNSETTERS: Record<string, (chain: Chain) => Chain> = {
  font_size: (c) => c.unsetFontSize(),
  font_family: (c) => c.unsetFontFamily(),
  color: (c) => c.unsetTextColor(),
  background_color: (c) => c.unsetBackgroundColor(),
};

// A value chosen in a select menu or the colour control; empty removes it.
export function applyValue(editor: Editor, mark: string, attr: string, value: string): boolean {
  const chain = editor.chain().focus();
  if (value === "") return (Object.hasOwn(UNSETTERS, mark) ? UNSETTERS[mark](chain) : chain.unsetMark(mark)).run();
  if (mark === "font_size" && attr === "level") {
    const level = Number(value);
    return Number.isFinite(level) ? chain.setFontSize(level).run() : false;
  }
  if (mark === "font_family" && attr === "family") return chain.setFontFamily(value).run();
  if (mark === "color" && attr === "color") return chain.setTextColor(value).run();
  if (mark === "background_color" && attr === "color") return chain.setBackgroundColor(value).run();
  return chain.setMark(mark, { [attr]: value }).run();
}
