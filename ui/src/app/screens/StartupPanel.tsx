import type { ReactNode } from "react";

// The centred card the start-up pickers share.
export function StartupPanel({ width, children, testId }: { width: "sm" | "md"; children: ReactNode; testId: string }) {
  return (
    <div className="fixed inset-0 flex items-center justify-center bg-zed-bg">
      <div
        data-testid={testId}
        className={`ui-panel border rounded-xl p-8 shadow-xl w-full ${width === "sm" ? "max-w-sm" : "max-w-md"} text-ui-text`}
      >
        {children}
      </div>
    </div>
  );
}
