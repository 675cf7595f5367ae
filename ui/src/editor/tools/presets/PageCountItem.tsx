import { useAtomValue, useSetAtom } from "jotai";
import { useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppSettings } from "../../../base/settings/useAppSettings";
import { projectStore } from "../../../base/state/stores";
import { ctxActiveNodeIdAtom } from "../../../project/contextAtoms";
import { invoke } from "../../../shell";
import { useNodeAsset } from "../../context/EditorContext";
import { editorLastSaveAtom, editorStore } from "../../context/editorStore";
import { activeNodePageCountAtom, activePreset, countPages, fittedFontSize, MAX_WIDTH, pageRequest, selectedPresets, type PageRequest } from "./pageCount";

const calculate = (request: PageRequest) => invoke<number>("calculate_node_pages", { ...request });

// Keeps the page count of the open node current: on a new node, a new
// active preset, and after every save of the node. The saves come every
// second while the writer types on: they are listened to, not rendered, so
// only a count that changes draws the item again.
export function usePageCountSync(activeId: string | null, selectedIds: readonly string[]) {
  const node = useAtomValue(ctxActiveNodeIdAtom, { store: projectStore });
  const asset = useNodeAsset(node.nodeId ?? "");
  const setCount = useSetAtom(activeNodePageCountAtom, { store: projectStore });
  const preset = activePreset(selectedIds, activeId);
  const request = pageRequest(asset, preset);
  const key = request === null ? "" : JSON.stringify(request);
  useLayoutEffect(() => {
    let asked = 0;
    const count = () => {
      const mine = ++asked;
      void countPages(request, calculate).then((pages) => mine === asked && setCount(pages));
    };
    count();
    const stop = editorStore.sub(editorLastSaveAtom, count);
    return () => {
      stop();
      asked = -1;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
}

// The status bar's page count: a hint without contests, else a choice of
// the selected contests with the active one's count.
export function PageCountItem() {
  const { t } = useTranslation();
  const { selectedCallIds, activeCallId, setActiveCallId } = useAppSettings();
  usePageCountSync(activeCallId, selectedCallIds);
  const count = useAtomValue(activeNodePageCountAtom, { store: projectStore });
  const presets = selectedPresets(selectedCallIds);
  const active = activePreset(selectedCallIds, activeCallId);
  const select = useRef<HTMLSelectElement>(null);
  const [fontSize, setFontSize] = useState(12);
  useLayoutEffect(() => {
    const element = select.current;
    if (element === null) return;
    setFontSize(
      fittedFontSize((size) => {
        element.style.fontSize = `${size}px`;
        return element.scrollWidth;
      }),
    );
  }, [presets.length, active?.id, count]);

  if (presets.length === 0) {
    return (
      <span data-testid="page-count" className="truncate text-xs text-ui-muted" style={{ maxWidth: 160 }} title={t("statusbar.calls.configure_hint")}>
        {t("statusbar.calls.configure_hint")}
      </span>
    );
  }
  const format = (preset: (typeof presets)[number]) => ({ chars: preset.charsPerLine, lines: preset.linesPerPage });
  return (
    <select
      ref={select}
      data-testid="page-count"
      aria-label={t("settings.calls.title")}
      className="ui-select !py-0"
      style={{ maxWidth: MAX_WIDTH, fontSize }}
      value={active?.id ?? ""}
      onChange={(event) => setActiveCallId(event.target.value === "" ? null : event.target.value)}
    >
      <option value="">{t("statusbar.calls.unselected_format")}</option>
      {presets.map((preset) => (
        <option key={preset.id} value={preset.id}>
          {preset.id === active?.id
            ? t("statusbar.calls.pages_format", { pages: count, ...format(preset) })
            : t("statusbar.calls.preset_format", { name: t(preset.nameKey), ...format(preset) })}
        </option>
      ))}
    </select>
  );
}
