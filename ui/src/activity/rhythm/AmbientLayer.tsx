import { useProviderSelector, useWritingEngineProvider } from "../providers";
import { ambientColour, ambientShown } from "./liveRules";

// A faint tint of the whole window after the writer's mode, behind
// everything and never in the way of the pointer.
export function AmbientLayer({ style, subscribes }: { style: string; subscribes: readonly string[] }) {
  if (!ambientShown(style, subscribes)) return null;
  return <Tint />;
}

function Tint() {
  const engine = useWritingEngineProvider();
  const d1 = useProviderSelector(engine, (p) => p.status.d1_status ?? "Normal");
  const score = useProviderSelector(engine, (p) => Math.round(p.status.writing_score ?? 0));
  return (
    <div
      data-testid="ambient-layer"
      aria-hidden="true"
      className="pointer-events-none fixed inset-0 -z-10 motion-reduce:!transition-none"
      style={{ background: ambientColour(d1), transition: "background-color 1000ms" }}
    >
      <span className="absolute bottom-10 right-4 font-mono text-[10px] text-white/5">
        WR: {d1} ({score})
      </span>
    </div>
  );
}
