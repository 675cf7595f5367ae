import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";

// The frame of the migration and repair dialogs: above every other layer of
// the page (the exit overlay included); Escape cancels unless the dialog is
// busy; clicks on the card stay on the card.
export function RoadModal(props: {
  testId: string;
  busy: boolean;
  onCancel: () => void;
  header: ReactNode;
  children: ReactNode;
  footer: ReactNode;
}) {
  const latest = useRef(props);
  latest.current = props;
  useEffect(() => {
    const key = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || latest.current.busy) return;
      event.preventDefault();
      latest.current.onCancel();
    };
    document.addEventListener("keydown", key, true);
    return () => document.removeEventListener("keydown", key, true);
  }, []);
  return createPortal(
    <div className="ui-modal-backdrop vp-fade-in fixed inset-0 z-[30000] flex items-center justify-center p-4" role="presentation">
      <div
        role="dialog"
        aria-modal="true"
        data-testid={props.testId}
        className="ui-panel vp-zoom-in border rounded-xl shadow-2xl w-full max-w-[42rem] max-h-[80vh] flex flex-col text-ui-text"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="px-6 pt-5 pb-3 border-b border-ui-border">{props.header}</div>
        <div className="px-6 py-4 overflow-y-auto flex-1 min-h-0">{props.children}</div>
        <div className="px-6 py-3 border-t border-ui-border flex items-center gap-2">{props.footer}</div>
      </div>
    </div>,
    document.body,
  );
}
