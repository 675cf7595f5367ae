import { OverlayScrollbars, type PartialOptions } from "overlayscrollbars";
import { useEffect, useRef, type ReactNode } from "react";

// The page's scroll container: overlay scroll bars that hide half a second
// after the pointer leaves, set up at the next idle moment.
export function ScrollArea({
  children,
  className = "",
  horizontal = false,
  options,
}: {
  children: ReactNode;
  className?: string;
  horizontal?: boolean;
  options?: PartialOptions;
}) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = host.current;
    if (element === null) return;
    let instance: OverlayScrollbars | null = null;
    const idle = window.requestIdleCallback ?? ((fn: () => void) => window.setTimeout(fn, 1));
    const cancel = window.cancelIdleCallback ?? window.clearTimeout;
    const handle = idle(() => {
      instance = OverlayScrollbars(element, {
        overflow: horizontal ? { x: "scroll", y: "hidden" } : { x: "hidden", y: "scroll" },
        scrollbars: { autoHide: "leave", autoHideDelay: 500 },
        ...options,
      });
    });
    return () => {
      cancel(handle);
      instance?.destroy();
    };
  }, [horizontal, options]);
  return (
    <div ref={host} className={className} style={{ overflow: horizontal ? "auto hidden" : "hidden auto" }}>
      {children}
    </div>
  );
}
