import type { Editor } from "@tiptap/core";
import { useAtomValue, useSetAtom } from "jotai";
import { useTranslation } from "react-i18next";
import { projectStore } from "../../../base/state/stores";
import { isZenModeAtom, zenModeToggleAtom } from "../../pane/paneAtoms";
import type { DialogName } from "../../pane/useEditorDialogs";
import { isActive, isEnabled, runChain, selectionKind, whenHolds, type CatalogItem } from "../actions/catalog";
import { useEditorDerived } from "../actions/useEditorDerived";
import { ColorPickerControl } from "../colour/ColorPickerControl";
import { Tooltip } from "../menu/Tooltip";
import { iconFor } from "./itemIcons";
import { SelectControl } from "./SelectControl";

export interface ItemControlProps {
  item: CatalogItem;
  editor: Editor | null;
  readOnly: boolean;
  surface: "toolbar" | "bubble";
  openDialog: (name: DialogName) => void;
}

const DIALOGS = new Set<string>(["ruby", "warichu", "gaiji", "kaeriten", "image", "video"]);
const base = "flex h-7 min-w-7 shrink-0 items-center whitespace-nowrap justify-center gap-1 rounded px-1.5 text-sm text-ui-text hover:bg-ui-surface-offset disabled:opacity-40 disabled:hover:bg-transparent";

function ZenButton({ item }: { item: CatalogItem }) {
  const { t } = useTranslation();
  const zen = useAtomValue(isZenModeAtom, { store: projectStore });
  const setZen = useSetAtom(zenModeToggleAtom, { store: projectStore });
  const Icon = item.icon.kind === "textLabel" ? null : iconFor(item.icon.name);
  return (
    <button type="button" data-testid={`tool-${item.id}`} aria-label={t(item.labelKey)} aria-pressed={zen} className={`${base} ${zen ? "bg-ui-active" : ""}`} onClick={() => setZen(!zen)}>
      {Icon === null ? item.id : <Icon size={16} />}
    </button>
  );
}

// One catalogue item drawn as its kind asks.
export function ItemControl({ item, editor, readOnly, surface, openDialog }: ItemControlProps) {
  const { t } = useTranslation();
  const state = useEditorDerived(editor, (e) => {
    const selection = e === null ? ({ kind: "empty" } as const) : selectionKind(e);
    return { enabled: isEnabled(item, e, selection), active: isActive(item, e), allowed: whenHolds(item.when, selection) };
  });
  const disabled = readOnly || editor === null || !state.enabled;
  const label = t(item.labelKey, { defaultValue: item.id === "video" ? "動画を挿入" : item.labelKey });
  const action = item.action;
  let control;
  if (action.kind === "ui" && action.action === "zenMode") control = <ZenButton item={item} />;
  else if (action.kind === "colorPicker") control = <ColorPickerControl item={item} action={action} editor={editor} disabled={disabled} allowed={state.allowed} />;
  else if (action.kind === "select") control = <SelectControl item={item} action={action} editor={editor} disabled={disabled} allowed={state.allowed} />;
  else {
    const icon = item.icon;
    const Icon = icon.kind === "textLabel" ? null : iconFor(icon.name);
    let face;
    if (icon.kind === "textLabel") face = <b>{label}</b>;
    else if (Icon === null) face = <span>{item.id}</span>;
    else if (icon.kind === "lucideWithLabel" && surface === "toolbar") face = <><Icon size={16} /><span>{t(icon.labelKey, { defaultValue: "本文" })}</span></>;
    else face = <Icon size={16} />;
    const run = () => {
      if (editor === null || !state.allowed) return;
      if (action.kind === "chain") runChain(editor, action.command);
      else if (action.kind === "modal" && DIALOGS.has(action.modal)) openDialog(action.modal as DialogName);
    };
    control = (
      <button type="button" data-testid={`tool-${item.id}`} aria-label={label} aria-pressed={state.active} disabled={disabled} className={`${base} ${state.active ? "bg-ui-active" : ""}`} onClick={run}>
        {face}
      </button>
    );
  }
  return <Tooltip label={label} side={surface === "toolbar" ? "below" : "above"}>{control}</Tooltip>;
}
