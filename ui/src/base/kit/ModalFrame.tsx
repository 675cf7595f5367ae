import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { isComposingKey, isSubmitKey } from "./ime";

const widths = { sm: "max-w-sm", md: "max-w-md", lg: "max-w-lg", xl: "max-w-xl", "2xl": "max-w-2xl" };

export interface ModalFrameProps {
  isOpen: boolean;
  title: ReactNode;
  onCancel: () => void;
  onConfirm?: () => void;
  children?: ReactNode;
  confirmText?: string;
  cancelText?: string;
  clearText?: string;
  onClear?: () => void;
  actions?: ReactNode;
  maxWidth?: keyof typeof widths;
  hideFooter?: boolean;
}

// Every in-page dialog: Escape cancels, Ctrl/Cmd+Enter confirms once, the
// backdrop does nothing on click.
export function ModalFrame(props: ModalFrameProps) {
  const { t } = useTranslation();
  const composing = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    if (!props.isOpen) return;
    const start = () => void (composing.current = true);
    const end = () => void (composing.current = false);
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        latest.current.onCancel();
      } else if (isSubmitKey(event) && !isComposingKey(event, composing.current)) {
        event.preventDefault();
        event.stopPropagation();
        latest.current.onConfirm?.();
      }
    };
    document.addEventListener("compositionstart", start, true);
    document.addEventListener("compositionend", end, true);
    document.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("compositionstart", start, true);
      document.removeEventListener("compositionend", end, true);
      document.removeEventListener("keydown", key, true);
    };
  }, [props.isOpen]);

  if (!props.isOpen) return null;
  const mac = navigator.platform.includes("Mac");
  return createPortal(
    <div className="ui-modal-backdrop fixed inset-0 z-[10000] flex items-center justify-center p-4" role="presentation">
      <div
        role="dialog"
        aria-modal="true"
        className={`ui-panel border rounded-lg p-6 shadow-2xl w-full ${widths[props.maxWidth ?? "sm"]} text-ui-text`}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="flex items-center justify-between mb-4">
          <h2 className="text-base font-semibold">{props.title}</h2>
          <button tabIndex={-1} aria-label={t("common.close")} className="text-ui-muted hover:text-ui-text" onClick={props.onCancel}>
            <X size={18} />
          </button>
        </div>
        {props.children}
        {!props.hideFooter && (
          <div className="flex items-center gap-2 mt-6">
            <span className="text-xs text-ui-muted">
              {mac ? "⌘" : "Ctrl"} {t("common.submit_hint")}
            </span>
            <div className="ml-auto flex items-center gap-2">
              {props.actions}
              {props.onClear && (
                <button className="ui-button-secondary" onClick={props.onClear}>
                  {props.clearText ?? t("common.clear")}
                </button>
              )}
              <button className="ui-button-secondary" onClick={props.onCancel}>
                {props.cancelText ?? t("common.cancel")}
              </button>
              <button className="ui-button-primary" onClick={() => props.onConfirm?.()}>
                {props.confirmText ?? t("common.confirm")}
              </button>
            </div>
          </div>
        )}
      </div>
    </div>,
    document.body,
  );
}
