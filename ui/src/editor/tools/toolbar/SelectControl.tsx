import type { Editor } from "@tiptap/core";
import { Check, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useBubbleLock } from "../bubble/bubbleLock";
import { applyValue, currentValue, type CatalogItem } from "../actions/catalog";
import { useEditorDerived } from "../actions/useEditorDerived";
import { FloatingMenu } from "../menu/FloatingMenu";

type SelectAction = Extract<CatalogItem["action"], { kind: "select" }>;

// A drop-down of a mark's values (typeface, size); the empty value removes the mark.
export function SelectControl({ item, action, editor, disabled, allowed }: { item: CatalogItem; action: SelectAction; editor: Editor | null; disabled: boolean; allowed: boolean }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const lock = useBubbleLock();
  const value = useEditorDerived(editor, (e) => currentValue(e, action.mark, action.attr));
  const shown = action.options.find((o) => o.value === value) ?? action.options[0];
  useEffect(() => (open && lock !== null ? lock.acquire() : undefined), [open, lock]);
  const close = () => {
    setOpen(false);
    if (lock === null) editor?.commands.focus();
  };
  return (
    <>
      <button
        ref={button}
        type="button"
        data-testid={`tool-${item.id}`}
        aria-label={t(item.labelKey)}
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        className="flex h-7 shrink-0 items-center gap-0.5 whitespace-nowrap rounded px-1.5 text-sm text-ui-text hover:bg-ui-surface-offset disabled:opacity-40"
        onClick={() => setOpen((on) => !on)}
      >
        <span>{shown === undefined ? "" : t(shown.labelKey)}</span>
        <ChevronDown size={12} />
      </button>
      {open && (
        <FloatingMenu anchor={button} onClose={close} testId={`menu-${item.id}`}>
          <ul role="listbox" aria-label={t(item.labelKey)}>
            {action.options.map((option) => (
              <li key={option.value} role="option" aria-selected={option.value === value}>
                <button
                  type="button"
                  className="flex w-full items-center gap-2 rounded px-2 py-1 text-left hover:bg-ui-surface-offset"
                  onClick={() => {
                    if (editor !== null && allowed) applyValue(editor, action.mark, action.attr, option.value);
                    close();
                  }}
                >
                  <span className="w-3">{option.value === value && <Check size={12} />}</span>
                  {t(option.labelKey)}
                </button>
              </li>
            ))}
          </ul>
        </FloatingMenu>
      )}
    </>
  );
}
