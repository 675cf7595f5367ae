import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { clipBox, fixedOrigin, placeMenu } from "./placeMenu";

// A menu under its button, above the page, with a transparent catcher behind
// it that closes it on a click beside it; Escape closes it too.
export function FloatingMenu({ anchor, onClose, children, testId }: { anchor: RefObject<HTMLElement | null>; onClose: () => void; children: ReactNode; testId?: string }) {
  const menu = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  useLayoutEffect(() => {
    const place = () => {
      const button = anchor.current;
      const element = menu.current;
      if (button === null || element === null) return;
      const origin = fixedOrigin(element);
      const at = placeMenu(button.getBoundingClientRect(), { width: element.offsetWidth, height: element.offsetHeight }, clipBox(button));
      setPosition({ left: at.left - origin.x, top: at.top - origin.y });
    };
    place();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.isComposing) return;
      event.preventDefault();
      event.stopPropagation();
      latestClose.current();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchor]);
  return (
    <>
      <div className="fixed inset-0 z-[190]" onMouseDown={(event) => (event.preventDefault(), onClose())} />
      <div
        ref={menu}
        data-testid={testId}
        className="fixed z-[200] rounded border border-ui-border bg-ui-surface-bright p-1 text-sm text-ui-text shadow-lg"
        style={position === null ? { left: 0, top: 0, visibility: "hidden" } : position}
      >
        {children}
      </div>
    </>
  );
}
