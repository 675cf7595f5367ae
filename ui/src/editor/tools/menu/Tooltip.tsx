import { useLayoutEffect, useRef, useState, type ReactNode } from "react";

const DELAY_MS = 300;
const MARGIN = 8;

// A label shown a moment after the pointer or the focus reaches a control,
// below it in the toolbar and above it in the bubble.
export function Tooltip({ label, side, children }: { label: string; side: "below" | "above"; children: ReactNode }) {
  const [shown, setShown] = useState(false);
  const [shift, setShift] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const tip = useRef<HTMLSpanElement>(null);
  const show = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setShown(true), DELAY_MS);
  };
  const hide = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setShown(false);
    setShift(0);
  };
  useLayoutEffect(() => {
    if (!shown || tip.current === null) return;
    const r = tip.current.getBoundingClientRect();
    if (r.right > window.innerWidth - MARGIN) setShift(window.innerWidth - MARGIN - r.right);
    else if (r.left < MARGIN) setShift(MARGIN - r.left);
  }, [shown]);
  return (
    <span className="relative inline-flex" onPointerEnter={show} onPointerLeave={hide} onPointerDown={hide} onFocus={show} onBlur={hide}>
      {children}
      {shown && (
        <span
          ref={tip}
          role="tooltip"
          className={`pointer-events-none absolute left-1/2 z-[210] whitespace-nowrap rounded bg-ui-text px-2 py-0.5 text-xs text-ui-bg ${side === "below" ? "top-full mt-1" : "bottom-full mb-1"}`}
          style={{ transform: `translateX(calc(-50% + ${shift}px))` }}
        >
          {label}
        </span>
      )}
    </span>
  );
}
