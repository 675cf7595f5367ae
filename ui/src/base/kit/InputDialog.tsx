import { useLayoutEffect, useRef, useState } from "react";
import { ModalFrame } from "./ModalFrame";

export interface InputDialogProps {
  isOpen: boolean;
  title: string;
  placeholder?: string;
  defaultValue?: string;
  onConfirm: (text: string) => void;
  onCancel: () => void;
  onClear?: () => void;
  clearText?: string;
}

// One text field in a dialog; confirms with the text as typed.
export function InputDialog(props: InputDialogProps) {
  const [text, setText] = useState(props.defaultValue ?? "");
  const opening = props.isOpen ? (props.defaultValue ?? "") : null;
  const [openedWith, setOpenedWith] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  // Each opening starts from the given text, in the very render that shows
  // the field: never a glimpse of the last answer, and nothing typed at once
  // is cleared by a reset that follows.
  if (opening !== openedWith) {
    setOpenedWith(opening);
    if (opening !== null) setText(opening);
  }
  // Focused before the dialog is painted, so the first key typed lands in it.
  useLayoutEffect(() => {
    if (props.isOpen) field.current?.focus();
  }, [props.isOpen]);
  return (
    <ModalFrame
      isOpen={props.isOpen}
      title={props.title}
      onCancel={props.onCancel}
      onConfirm={() => props.onConfirm(text)}
      onClear={props.onClear}
      clearText={props.clearText}
    >
      <input
        ref={field}
        value={text}
        placeholder={props.placeholder}
        onChange={(event) => setText(event.target.value)}
        className="w-full rounded-md border border-ui-border bg-ui-surface-offset px-3 py-2 text-ui-text outline-none focus:border-ui-accent"
      />
    </ModalFrame>
  );
}
