import type { Editor } from "@tiptap/core";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { applyValue, currentValue, type CatalogItem } from "../actions/catalog";
import { useEditorDerived } from "../actions/useEditorDerived";
import { useBubbleLock } from "../bubble/bubbleLock";
import { FloatingMenu } from "../menu/FloatingMenu";
import { clamp, DEFAULT_HSV, fromRgb, hsvToText, MODELS, parseColour, parseHexField, parseSliderValue, rgbToHsv, SWATCHES, type Hsv, type Model } from "./colourMath";
import { ColorWheel } from "./ColorWheel";
import { sliderRows, type SliderRow } from "./sliderRows";

type PickerAction = Extract<CatalogItem["action"], { kind: "colorPicker" }>;

function Swatch({ colour }: { colour: string | null }) {
  if (colour === null)
    return <span className="relative inline-block h-3.5 w-3.5 overflow-hidden rounded-sm border border-ui-border bg-ui-surface" aria-hidden="true"><span className="absolute left-1/2 top-[-2px] h-5 w-px rotate-45 bg-ui-danger" /></span>;
  return <span className="inline-block h-3.5 w-3.5 rounded-sm border border-ui-border" style={{ background: colour }} aria-hidden="true" />;
}

function NumberField({ value, max, onCommit, label }: { value: number; max: number; onCommit: (value: number) => void; label: string }) {
  const shown = String(Math.round(value));
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const commit = () => {
    const parsed = parseSliderValue(text, 0, max);
    if (parsed === null) setText(shown);
    else onCommit(parsed);
  };
  return (
    <input
      aria-label={label}
      data-testid={`colour-field-${label}`}
      className="h-6 w-12 rounded border border-ui-border bg-ui-surface px-1 text-right text-xs tabular-nums text-ui-text"
      value={text}
      inputMode="decimal"
      onChange={(event) => setText(event.target.value.replace(/[^0-9.-]/g, ""))}
      onBlur={commit}
      onKeyDown={(event) => event.key === "Enter" && event.currentTarget.blur()}
    />
  );
}

function Slider({ row, onChange, onCommit }: { row: SliderRow; onChange: (hsv: Hsv) => void; onCommit: (hsv?: Hsv) => void }) {
  const dragging = useRef(false);
  const at = (event: React.PointerEvent<HTMLDivElement>) => {
    const r = event.currentTarget.getBoundingClientRect();
    return row.set(clamp((event.clientX - r.left) / r.width) * row.max);
  };
  return (
    <div className="flex h-6 items-center gap-2 text-xs text-ui-text">
      <span className="w-3 font-semibold">{row.letter}</span>
      <div
        data-testid={`colour-track-${row.letter}`}
        className="relative h-3 flex-1 cursor-pointer rounded-sm border border-ui-border"
        style={{ background: row.track, touchAction: "none" }}
        onPointerDown={(event) => {
          dragging.current = true;
          event.currentTarget.setPointerCapture(event.pointerId);
          onChange(at(event));
        }}
        onPointerMove={(event) => dragging.current && onChange(at(event))}
        onPointerUp={() => {
          if (!dragging.current) return;
          dragging.current = false;
          onCommit();
        }}
      >
        <span className="absolute -bottom-1.5 h-0 w-0 -translate-x-1/2 border-x-[5px] border-b-[6px] border-x-transparent border-b-ui-text" style={{ left: `${(clamp(row.value / row.max) * 100).toFixed(2)}%` }} />
      </div>
      <NumberField value={row.value} max={row.max} label={row.letter} onCommit={(value) => onCommit(row.set(value))} />
      <span className="w-3">{row.unit}</span>
    </div>
  );
}

function HexRow({ hsv, onCommit }: { hsv: Hsv; onCommit: (hsv: Hsv) => void }) {
  const { t } = useTranslation();
  const shown = hsvToText(hsv);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  const commit = () => {
    const rgb = parseHexField(text);
    if (rgb === null) setText(shown);
    else onCommit(fromRgb(rgb, hsv.h));
  };
  return (
    <div className="flex h-6 items-center gap-2 text-xs text-ui-text">
      <span className="w-3 font-semibold">#</span>
      <Swatch colour={shown} />
      <input aria-label={t("editor.colour.hex")} data-testid="colour-hex" className="h-6 flex-1 rounded border border-ui-border bg-ui-surface px-1 font-mono text-xs text-ui-text" value={text} onChange={(event) => setText(event.target.value)} onBlur={commit} onKeyDown={(event) => event.key === "Enter" && event.currentTarget.blur()} />
    </div>
  );
}

// A colour mark's control: the colour at the selection, and a panel to pick another.
export function ColorPickerControl({ item, action, editor, disabled, allowed }: { item: CatalogItem; action: PickerAction; editor: Editor | null; disabled: boolean; allowed: boolean }) {
  const { t } = useTranslation();
  const lock = useBubbleLock();
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const [hsv, setHsv] = useState<Hsv>(DEFAULT_HSV);
  const [model, setModel] = useState<Model>("hsv");
  const latest = useRef(hsv);
  latest.current = hsv;
  const current = useEditorDerived(editor, (e) => currentValue(e, action.mark, action.attr));
  useEffect(() => (open && lock !== null ? lock.acquire() : undefined), [open, lock]);

  const toggle = () => {
    if (!open) {
      const rgb = parseColour(current);
      setHsv(rgb === null ? DEFAULT_HSV : rgbToHsv(rgb));
      setModel("hsv");
    }
    setOpen((on) => !on);
    if (open && lock === null) editor?.commands.focus();
  };
  const close = () => {
    setOpen(false);
    if (lock === null) editor?.commands.focus();
  };
  const apply = (colour: Hsv = latest.current) => {
    setHsv(colour);
    latest.current = colour;
    if (editor !== null && allowed) applyValue(editor, action.mark, action.attr, hsvToText(colour));
  };
  const change = (colour: Hsv) => {
    latest.current = colour;
    setHsv(colour);
  };
  const label = t(item.labelKey);
  return (
    <>
      <button ref={button} type="button" data-testid={`tool-${item.id}`} aria-label={label} aria-expanded={open} disabled={disabled} onClick={toggle} className="flex h-7 shrink-0 items-center gap-1 whitespace-nowrap rounded px-1.5 text-sm text-ui-text hover:bg-ui-surface-offset disabled:opacity-40">
        <b>{label}</b>
        <Swatch colour={current === "" ? null : current} />
        <span className="max-w-[5rem] truncate text-xs text-ui-muted">{current === "" ? t(action.noneLabelKey) : current}</span>
      </button>
      {open && (
        <FloatingMenu anchor={button} onClose={close} testId={`colour-panel-${item.id}`}>
          <div className="flex w-[200px] flex-col gap-2 p-1">
            <div className="flex items-center justify-between gap-2">
              <button
                type="button"
                data-testid="colour-none"
                className="flex items-center gap-1 rounded px-1.5 py-0.5 text-xs hover:bg-ui-surface-offset"
                onClick={() => {
                  if (editor !== null && allowed) applyValue(editor, action.mark, action.attr, "");
                  close();
                }}
              >
                <Swatch colour={null} />
                {t(action.noneLabelKey)}
              </button>
              <button type="button" data-testid="colour-mode" aria-label={t("editor.colour.mode")} className="rounded border border-ui-border px-1.5 py-0.5 text-xs font-semibold" onClick={() => setModel(MODELS[(MODELS.indexOf(model) + 1) % MODELS.length])}>
                {model.toUpperCase()}
              </button>
            </div>
            <div role="group" aria-label={t("editor.colour.swatches")} className="grid grid-cols-6 gap-1">
              {SWATCHES.map((swatch) => (
                <button key={swatch} type="button" data-testid={`colour-swatch-${swatch}`} aria-label={swatch} title={swatch} className="h-6 w-6 rounded border border-ui-border" style={{ background: swatch }} onClick={() => apply(fromRgb(parseColour(swatch)!, latest.current.h))} />
              ))}
            </div>
            {model === "hex" ? (
              <HexRow hsv={hsv} onCommit={apply} />
            ) : (
              sliderRows(model, hsv).map((row) => <Slider key={row.letter} row={row} onChange={change} onCommit={apply} />)
            )}
            <div className="flex justify-center">
              <ColorWheel hsv={hsv} triangle={model === "hls"} onChange={change} onCommit={() => apply()} />
            </div>
          </div>
        </FloatingMenu>
      )}
    </>
  );
}
