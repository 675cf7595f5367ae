import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ModalFrame } from "../../base/kit/ModalFrame";

export interface WarichuDialogProps {
  isOpen: boolean;
  initialText: string;
  initialBrackets: string;
  editing: boolean;
  onConfirm: (text: string, brackets: string) => void;
  onRemove: () => void;
  onCancel: () => void;
}

const CHOICES: [string, string][] = [
  ["（ ）", "（）"],
  ["【 】", "【】"],
  ["[ ]", "[]"],
];

export function WarichuDialog(props: WarichuDialogProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(props.initialText);
  const [brackets, setBrackets] = useState(props.initialBrackets);
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (!props.isOpen) return;
    setText(props.initialText);
    setBrackets(props.initialBrackets);
    const timer = setTimeout(() => field.current?.select(), 50);
    return () => clearTimeout(timer);
  }, [props.isOpen, props.initialText, props.initialBrackets]);
  return (
    <ModalFrame
      isOpen={props.isOpen}
      title={t(props.editing ? "editor.edit_warichu" : "editor.insert_warichu")}
      onCancel={props.onCancel}
      onConfirm={() => props.onConfirm(text, brackets)}
      confirmText={t(props.editing ? "common.save" : "common.insert")}
      actions={
        props.editing ? (
          <button className="ui-button-secondary" onClick={props.onRemove}>
            {t("editor.remove_warichu")}
          </button>
        ) : undefined
      }
      maxWidth="md"
    >
      <label className="block text-xs text-ui-muted mb-1" htmlFor="warichu-text">
        {t("editor.warichu_text")}
      </label>
      <textarea
        id="warichu-text"
        ref={field}
        value={text}
        rows={2}
        placeholder={t("editor.warichu_placeholder")}
        onChange={(event) => setText(event.target.value)}
        className="w-full rounded-md border border-ui-border bg-ui-surface-offset px-3 py-2 text-ui-text outline-none focus:border-ui-accent"
      />
      <label className="block text-xs text-ui-muted mt-3 mb-1" htmlFor="warichu-brackets">
        {t("editor.warichu_brackets")}
      </label>
      <select
        id="warichu-brackets"
        value={brackets}
        onChange={(event) => setBrackets(event.target.value)}
        className="w-full rounded-md border border-ui-border bg-ui-surface-offset px-3 py-2 text-ui-text"
      >
        {CHOICES.map(([label, value]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
        <option value="none">{t("editor.none")}</option>
      </select>
    </ModalFrame>
  );
}
