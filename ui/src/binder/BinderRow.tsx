import { useSortable } from "@dnd-kit/sortable";
import { useAtomValue, useSetAtom } from "jotai";
import { Ban, ChevronDown, ChevronRight, Circle, CircleCheck, CircleDot, FileQuestion, MoreHorizontal, PenLine, Search } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { TFunction } from "i18next";
import { isComposingKey } from "../base/kit/ime";
import { indentThemeAtom } from "../base/settings/settingsAtoms";
import { projectMetadataAtom } from "../base/state/atoms";
import { AssetTypeRegistry } from "./assetTypes";
import { toggleCollapseAtom } from "./atoms";
import { splitAtMatch } from "./search/searchView";
import { BinderLayout, toggleLeft } from "./model/layout";
import { dropLineLook, indentLevelColour } from "./model/dropLine";
import type { DropProjection } from "./model/dropProjection";
import { EXPORT_STATES, type ExportState, type TreeEntry } from "./model/types";

const stateIcons: Record<ExportState, typeof Circle> = {
  outline: Circle,
  candidate: CircleDot,
  wip: PenLine,
  ready: CircleCheck,
  exclude: Ban,
};

export interface RowHandlers {
  onSelect(entry: TreeEntry): void;
  onRename?(entry: TreeEntry, title: string): void;
  onExportState?(entry: TreeEntry): void;
  onDelete?(entry: TreeEntry, mode: "self" | "group"): void;
}

const stop = (event: ReactPointerEvent) => event.stopPropagation();

// The indent boxes: one per level up to the row's own, each a block that
// opens where the rows above are shallower and closes where the rows below are.
function IndentBoxes({ depth, prevDepth, nextDepth }: { depth: number; prevDepth: number; nextDepth: number }) {
  const boxes = [];
  for (let t = 0; t < depth; t += 1) {
    boxes.push(
      <div
        key={t}
        data-indent-level={t}
        className="absolute pointer-events-none"
        style={{
          left: t * BinderLayout.BOX_STEP + BinderLayout.BOX_BASE_OFFSET,
          right: BinderLayout.BOX_RIGHT_MARGIN,
          top: prevDepth < t + 1 ? BinderLayout.BOX_VERTICAL_MARGIN : 0,
          bottom: nextDepth < t + 1 ? BinderLayout.BOX_VERTICAL_MARGIN : 0,
          background: indentLevelColour(t),
          opacity: 0.5,
          borderRadius: 4,
        }}
      />,
    );
  }
  return <>{boxes}</>;
}

// Drawn above the drag overlay: the label that follows the pointer sits right
// on the edge the line marks, and would hide where and how deep the row lands.
function DropLine({ depth, atBottom }: { depth: number; atBottom: boolean }) {
  const theme = useAtomValue(indentThemeAtom);
  const look = dropLineLook(depth, theme);
  const edge = atBottom ? "bottom" : "top";
  return (
    <div data-testid="drop-indicator" data-depth={depth} className="absolute inset-x-0 pointer-events-none" style={{ [edge]: -1, height: 2, zIndex: BinderLayout.DROP_LINE_Z }}>
      {look.bands.map((band) => (
        <div
          key={band.level}
          data-testid="drop-band"
          className="absolute rounded-sm"
          style={{ left: band.left, width: band.width, top: -3, height: 8, background: band.background, opacity: 0.4 }}
        />
      ))}
      <div
        data-testid="drop-line"
        className="absolute"
        style={{ left: look.left, right: 8, top: 0, height: 2, background: look.colour, boxShadow: `0 0 8px ${look.colour}`, filter: "brightness(1.5) saturate(1.2)", opacity: 0.9 }}
      >
        <div className="absolute -left-1 -top-[3px] w-2 h-2 rounded-full" style={{ background: look.colour }} />
      </div>
    </div>
  );
}

// The texts every row shows, translated once per tree rather than in each of
// its rows: a tall bind mounts dozens of rows at once.
export interface RowLabels {
  states: Record<ExportState, string>;
  options: string;
  delete: string;
  deleteGroup: string;
  missing: string;
}

export function rowLabels(t: TFunction): RowLabels {
  return {
    states: Object.fromEntries(EXPORT_STATES.map((state) => [state, t(`export.state_${state}`)])) as Record<ExportState, string>,
    options: t("common.options"),
    delete: t("sidebar.delete"),
    deleteGroup: t("sidebar.delete_group"),
    missing: t("sidebar.asset_missing"),
  };
}

interface RowProps extends RowHandlers {
  labels: RowLabels;
  entry: TreeEntry;
  prevDepth: number;
  nextDepth: number;
  isActive: boolean;
  isDragging: boolean;
  indicator: DropProjection | null;
}

function RowBody(props: RowProps) {
  const { entry, labels } = props;
  const toggle = useSetAtom(toggleCollapseAtom);
  const metadata = useAtomValue(projectMetadataAtom);
  const fragment = entry.asset_type === "paragraph_fragment";
  const fixed = fragment || entry.isDimmed === true;
  const [editing, setEditing] = useState(false);
  const [menu, setMenu] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const composing = useRef(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const sortable = useSortable({ id: entry.id, disabled: fixed || editing });
  // A row being renamed is not "disabled" for assistive tools: only its drag is off.
  const { "aria-disabled": _off, ...dragAttributes } = sortable.attributes;

  useLayoutEffect(() => {
    if (!editing) return;
    // The field's own composition events, not the page-wide delegated ones:
    // whatever path an input method's events take, the state follows them.
    const box = field.current;
    const start = () => void (composing.current = true);
    const end = () => void (composing.current = false);
    box?.addEventListener("compositionstart", start);
    box?.addEventListener("compositionend", end);
    // Focused as it appears, not a moment later: the double click has just
    // opened the node, and while the editor loads it the page may be busy for
    // a good part of a second. Keys typed meanwhile belong in the field, not
    // on the row (where Space or Enter would start a keyboard drag), and a
    // late select() would swallow what was already typed.
    box?.focus();
    box?.select();
    return () => {
      box?.removeEventListener("compositionstart", start);
      box?.removeEventListener("compositionend", end);
      composing.current = false;
    };
  }, [editing]);
  useEffect(() => {
    if (!menu) return;
    const close = (event: PointerEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) setMenu(false);
    };
    document.addEventListener("pointerdown", close, true);
    return () => document.removeEventListener("pointerdown", close, true);
  }, [menu]);
  useEffect(() => {
    if (!props.isActive) setMenu(false);
  }, [props.isActive]);

  const commit = (text: string) => {
    setEditing(false);
    const title = text.trim();
    if (title !== entry.title.trim()) props.onRename?.(entry, title);
  };
  const config = AssetTypeRegistry.getConfig(entry.asset_type, typeof metadata?.version === "string" ? metadata.version : null);
  const TypeIcon = fragment ? Search : entry.isMissing ? FileQuestion : config.Icon;
  const StateIcon = stateIcons[entry.export_state];
  const contentLeft = entry.depth * BinderLayout.BOX_STEP + BinderLayout.BOX_BASE_OFFSET;
  const indicator = props.indicator;

  return (
    <div
      ref={sortable.setNodeRef}
      {...(fixed ? {} : dragAttributes)}
      {...(fixed ? {} : sortable.listeners)}
      data-testid="binder-row"
      data-node-id={entry.id}
      data-depth={entry.depth}
      data-active={props.isActive ? "true" : undefined}
      className="group relative select-none"
      style={{
        height: BinderLayout.ITEM_HEIGHT,
        lineHeight: `${BinderLayout.ITEM_HEIGHT}px`,
        opacity: props.isDragging ? 0 : entry.isDimmed ? 0.35 : 1,
      }}
    >
      <IndentBoxes depth={entry.depth} prevDepth={props.prevDepth} nextDepth={props.nextDepth} />
      {props.isActive && <div className="absolute left-0 top-0 bottom-0 bg-ui-accent" style={{ width: 5 }} />}
      {!fragment && (
        <button
          type="button"
          data-testid="export-state"
          data-state={entry.export_state}
          title={labels.states[entry.export_state]}
          aria-label={labels.states[entry.export_state]}
          onPointerDown={stop}
          onClick={() => props.onExportState?.(entry)}
          className="absolute top-[9px] w-4 h-4 flex items-center justify-center"
          style={{ left: BinderLayout.STATE_LEFT, color: `var(--theme-export-${entry.export_state}, currentColor)` }}
        >
          <StateIcon size={14} />
        </button>
      )}
      {entry.hasChildren && (
        <button
          type="button"
          data-testid="collapse-toggle"
          aria-expanded={!entry.isCollapsed}
          onPointerDown={stop}
          onClick={() => toggle(entry.id)}
          className="absolute top-[9px] w-4 h-4 flex items-center justify-center text-ui-muted"
          style={{ left: toggleLeft(entry.depth) }}
        >
          {entry.isCollapsed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
        </button>
      )}
      <div className="absolute top-0 bottom-0 flex items-center gap-1.5 pr-8" style={{ left: contentLeft + 6, right: 0 }}>
        <TypeIcon size={14} className={fragment ? "text-ui-muted shrink-0" : `${config.colorClass} shrink-0`} />
        {editing ? (
          <input
            ref={field}
            data-testid="rename-field"
            defaultValue={entry.title}
            onPointerDown={stop}
            onKeyDown={(event) => {
              if (event.key !== "Enter" && event.key !== "Escape") return;
              if (isComposingKey(event.nativeEvent, composing.current)) return;
              event.preventDefault();
              if (event.key === "Enter") commit(event.currentTarget.value);
              else setEditing(false);
            }}
            onBlur={(event) => editing && commit(event.currentTarget.value)}
            className="flex-1 min-w-0 h-6 rounded border border-ui-accent bg-ui-surface px-1 text-[13px] text-ui-text outline-none"
          />
        ) : (
          <span
            data-testid="row-label"
            className={`flex-1 min-w-0 truncate cursor-pointer ${fragment ? "text-[11px] italic text-ui-muted" : "text-[13px] text-ui-text"}`}
            onClick={() => props.onSelect(entry)}
            onDoubleClick={() => !fixed && props.onRename && setEditing(true)}
          >
            {fragment ? (
              <FragmentText text={entry.title} term={entry.matchTerm ?? ""} />
            ) : entry.isMissing ? (
              <span data-testid="row-missing" className="italic text-ui-muted">
                {labels.missing}
              </span>
            ) : (
              entry.title
            )}
          </span>
        )}
      </div>
      {!fragment && props.onDelete && (
        <div ref={menuRef} className="absolute right-1 top-[5px]" onPointerDown={stop}>
          <button
            type="button"
            data-testid="row-options"
            title={labels.options}
            aria-label={labels.options}
            onClick={() => setMenu((open) => !open)}
            className="w-6 h-6 flex items-center justify-center rounded text-ui-muted opacity-0 group-hover:opacity-100 focus:opacity-100 hover:bg-ui-surface-offset"
          >
            <MoreHorizontal size={14} />
          </button>
          {menu && (
            <div role="menu" className="absolute right-0 top-7 z-20 rounded-md border border-ui-border bg-ui-surface shadow-lg py-1" style={{ width: 144, lineHeight: "normal" }}>
              {(["self", "group"] as const).map((mode) => (
                <button
                  key={mode}
                  type="button"
                  role="menuitem"
                  data-testid={`row-delete-${mode}`}
                  onClick={() => (setMenu(false), props.onDelete?.(entry, mode))}
                  className="w-full text-left px-3 py-1.5 text-[13px] text-ui-text hover:bg-ui-surface-offset"
                >
                  {mode === "self" ? labels.delete : labels.deleteGroup}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
      {indicator !== null && <DropLine depth={indicator.depth} atBottom={indicator.drawAtBottom} />}
    </div>
  );
}

// The match sits in the middle of the row: the text before it is cut at its
// start and the text after it at its end.
function FragmentText({ text, term }: { text: string; term: string }) {
  const parts = splitAtMatch(text, term);
  if (parts === null) return <>{text}</>;
  return (
    <span data-testid="fragment-text" className="flex min-w-0">
      <span className="flex-1 basis-0 min-w-0 overflow-hidden whitespace-nowrap">
        <span className="float-right">{parts.before}</span>
      </span>
      <mark data-testid="fragment-match" className="shrink-0 max-w-full truncate bg-transparent font-semibold not-italic text-ui-text">
        {parts.match}
      </mark>
      <span className="flex-1 basis-0 min-w-0 truncate">{parts.after}</span>
    </span>
  );
}

export const BinderRow = memo(RowBody);

// The label that follows the pointer while a row is dragged.
export function DragLabel({ entry }: { entry: TreeEntry }) {
  const metadata = useAtomValue(projectMetadataAtom);
  const config = AssetTypeRegistry.getConfig(entry.asset_type, typeof metadata?.version === "string" ? metadata.version : null);
  return (
    <div
      data-testid="drag-label"
      className="flex items-center gap-1.5 px-3 rounded-md bg-ui-surface border border-ui-border shadow-lg text-[13px] text-ui-text"
      style={{ height: BinderLayout.ITEM_HEIGHT, transform: "scale(1.05)" }}
    >
      <config.Icon size={14} className={config.colorClass} />
      <span className="whitespace-nowrap">{entry.title}</span>
    </div>
  );
}
