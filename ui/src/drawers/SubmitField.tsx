import { useImeSafeSubmit } from "../base/kit/ime";

// An entry field that adds with Ctrl+Enter (⌘+Enter on a Mac), never with
// Enter alone nor while an input method is composing.
export function SubmitField(props: { value: string; onChange: (value: string) => void; onSubmit: () => void; placeholder: string; testId: string }) {
  const keys = useImeSafeSubmit(props.onSubmit);
  return (
    <input
      data-testid={props.testId}
      value={props.value}
      placeholder={props.placeholder}
      onChange={(event) => props.onChange(event.target.value)}
      {...keys}
      className="min-w-0 flex-1 rounded border border-ui-border bg-ui-surface-offset px-2 py-1 text-sm text-ui-text outline-none focus:border-ui-accent"
    />
  );
}
