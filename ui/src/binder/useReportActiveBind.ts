import { useEffect } from "react";
import { setActiveBindId } from "./calls";

// Tells the core which bind is shown, for its state-bound work; a failure is
// ignored, the next change reports again.
export function useReportActiveBind(bindId: string | null) {
  useEffect(() => {
    void setActiveBindId(bindId).catch(() => undefined);
  }, [bindId]);
}
