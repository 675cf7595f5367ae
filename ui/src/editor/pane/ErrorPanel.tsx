import { useAtomValue } from "jotai";
import { TriangleAlert } from "lucide-react";
import { editorErrorDetailsAtom, editorStore } from "../context/editorStore";

// What went wrong when a text would not load, for the writer to copy into a
// report. These texts are fixed English on purpose: they are read by
// whoever helps, next to the log.
export function ErrorPanel() {
  const details = useAtomValue(editorErrorDetailsAtom, { store: editorStore });
  if (details === null) {
    return (
      <div data-testid="error-panel" className="flex-1 flex flex-col items-center justify-center gap-2 text-ui-muted select-text">
        <TriangleAlert size={32} aria-hidden="true" />
        <p>No error details available.</p>
      </div>
    );
  }
  const binary = (() => {
    try {
      return (JSON.parse(details.assetJson) as { asset_type?: string }).asset_type === "image";
    } catch {
      return false;
    }
  })();
  const box = "rounded-lg border border-ui-border bg-ui-surface-offset p-3 text-xs whitespace-pre-wrap break-all";
  return (
    <div data-testid="error-panel" className="flex-1 overflow-auto p-6 flex flex-col gap-4 select-text text-ui-text">
      <header>
        <h2 className="text-lg font-semibold">{details.title}</h2>
        <p className="text-sm text-ui-muted">{`Node: ${details.nodeName} (Asset ID: ${details.assetId})`}</p>
      </header>
      <section>
        <h3 className="font-semibold mb-1">System Error Logs</h3>
        <div className={box}>
          <p>Log File Path:</p>
          <p>{details.logFilePath}</p>
          <pre>{details.logContent || "No logs available"}</pre>
        </div>
      </section>
      <section>
        <h3 className="font-semibold mb-1">Source File Content</h3>
        <pre className={box}>
          {binary ? "(Binary File - Content hidden)" : (details.rawFileContent ?? "Failed to load content, or content is empty.")}
        </pre>
      </section>
      <section>
        <h3 className="font-semibold mb-1">Asset Metadata (JSON)</h3>
        <pre className={box}>{details.assetJson}</pre>
      </section>
    </div>
  );
}
