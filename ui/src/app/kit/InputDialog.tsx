import { useEffect, useRef, useState } from "react";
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
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!props.isOpen) return;
    setText(props.defaultValue ?? "");
    requestAnimationFrame(() => field.current?.focus());
  }, [props.isOpen, props.defaultValue]);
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
