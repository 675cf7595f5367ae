import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { committedTitle } from "./paneAtoms";

export interface NodeTitleHeaderProps {
  title: string;
  onTitleChange: (title: string) => void;
  placeholder?: string;
  readOnly?: boolean;
  searchBar?: React.ReactNode;
}

const LINE = 33;

// The node's name above its text: at most two lines, always stored as one.
export function NodeTitleHeader({ title, onTitleChange, placeholder, readOnly = false, searchBar }: NodeTitleHeaderProps) {
  const { t } = useTranslation();
  const [value, setValue] = useState(title);
  const composing = useRef(false);
  const field = useRef<HTMLTextAreaElement>(null);
  useEffect(() => setValue(title), [title]);
  useEffect(() => {
    const el = field.current;
    if (el === null) return;
    el.style.height = `${LINE}px`;
    el.style.height = `${Math.min(2 * LINE, Math.max(LINE, el.scrollHeight))}px`;
  }, [value]);

  const commit = () => {
    if (readOnly || composing.current) return;
    const next = committedTitle(value, title);
    if (next !== null) onTitleChange(next);
    setValue(next ?? title);
  };

  const input = (
    <textarea
      ref={field}
      rows={2}
      data-testid="node-title"
      value={value}
      disabled={readOnly}
      placeholder={placeholder ?? t("editor.untitled")}
      onChange={(event) => setValue(event.target.value.replace(/[\r\n]+/g, ""))}
      onCompositionStart={() => (composing.current = true)}
      onCompositionEnd={() => (composing.current = false)}
      onBlur={commit}
      onKeyDown={(event) => {
        const inIme = composing.current || event.nativeEvent.isComposing || event.keyCode === 229;
        if (event.key === "Enter" && !inIme) {
          event.preventDefault();
          event.currentTarget.blur();
        } else if (event.key === "Escape" && !inIme) {
          event.preventDefault();
          setValue(title);
          composing.current = true;
          event.currentTarget.blur();
          composing.current = false;
        }
      }}
      className="w-full resize-none overflow-hidden bg-transparent text-center text-xl leading-[33px] text-ui-text outline-none placeholder:text-ui-muted disabled:opacity-70"
      style={{ maxHeight: 2 * LINE }}
    />
  );
  if (searchBar === undefined) return <div className="px-6 pt-4">{input}</div>;
  return (
    <div className="grid grid-cols-1 gap-2 px-6 pt-4 min-[720px]:grid-cols-3">
      <div>{searchBar}</div>
      {input}
      <div />
    </div>
  );
}
