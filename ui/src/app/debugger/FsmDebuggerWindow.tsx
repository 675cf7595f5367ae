import { Activity, AlertTriangle, ArrowRight } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { NodeSnapshot, RuntimeSnapshot, SystemDefinition } from "../../shell/commandTypes";
import { diagnosticsApi } from "../../shell/gateway";
import { changeLanguage } from "../../base/i18n";
import { loadAppSettings } from "../../base/settings/settingsStore";
import { ScrollArea } from "../../base/kit/ScrollArea";

// The diagnostic window: the machines, their registered and running
// behaviour trees and the flow log. It calls only the two read-only
// diagnostics commands.

const colours: Record<string, string> = { success: "#4ade80", failure: "#f87171", running: "#34d399", idle: "#52525b" };

export function findLive(tree: NodeSnapshot | null | undefined, name: string): NodeSnapshot | null {
  if (!tree) return null;
  if (tree.name === name) return tree;
  for (const child of tree.children ?? []) {
    const hit = findLive(child, name);
    if (hit) return hit;
  }
  return null;
}

export function BehaviorTreeView({ node, live, depth = 0 }: { node: NodeSnapshot; live?: NodeSnapshot | null; depth?: number }) {
  const status = (live ? findLive(live, node.name)?.status : undefined) ?? node.status;
  const style =
    status === "running" ? "font-bold" : status === "success" ? "text-green-400" : status === "failure" ? "text-red-400" : "text-zinc-500";
  return (
    <div style={{ paddingLeft: depth * 8 }}>
      <div className={`flex items-center gap-1 text-[11px] ${status === "idle" ? "opacity-50" : ""}`} data-testid="bt-node">
        <span className="inline-block w-[5px] h-[5px] rounded-full" style={{ background: colours[status] ?? colours.idle }} />
        <span>{node.name}:</span>
        <span className={style}>{status}</span>
        {node.details && <span className="text-zinc-500">[{node.details}]</span>}
      </div>
      {(node.children ?? []).map((child, i) => (
        <BehaviorTreeView key={`${child.name}-${i}`} node={child} live={live} depth={depth + 1} />
      ))}
    </div>
  );
}

const clock = (ms: number) => new Date(ms).toLocaleTimeString("ja-JP", { hour12: false });

export function FsmDebuggerWindow() {
  const { t } = useTranslation();
  const [definition, setDefinition] = useState<SystemDefinition | null>(null);
  const [snapshot, setSnapshot] = useState<RuntimeSnapshot | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [logsOpen, setLogsOpen] = useState(false);
  const logEnd = useRef<HTMLDivElement>(null);

  // The window speaks the language the main window stored.
  useEffect(() => {
    loadAppSettings().then(
      (settings) => changeLanguage(settings.language),
      () => undefined,
    );
  }, []);

  useEffect(() => {
    document.title = t("debug.fsm.window_title");
    diagnosticsApi.getSystemDefinition().then(
      (r) => (r.status === "ok" ? setDefinition(r.data) : setError(r.error)),
      (e) => setError(String(e)),
    );
    const poll = () =>
      diagnosticsApi.getRuntimeSnapshot().then(
        (r) => {
          if (r.status === "ok") {
            setSnapshot(r.data);
            setError(null);
          } else setError(r.error);
        },
        (e) => setError(e instanceof Error ? e.message : String(e)),
      );
    void poll();
    const timer = setInterval(poll, 1000);
    return () => clearInterval(timer);
  }, [t]);

  const logs = snapshot?.flow_logs ?? [];
  useEffect(() => {
    if (logsOpen) logEnd.current?.scrollIntoView({ block: "end" });
  }, [logs.length, logsOpen]);

  const trees = snapshot?.active_trees?.active_trees ?? [];
  return (
    <div className="h-full w-full flex flex-col bg-[#09090b] text-zinc-300" data-testid="fsm-debugger">
      <header className="h-14 shrink-0 flex items-center gap-3 px-4 border-b border-zinc-800">
        <Activity className="text-emerald-400" size={20} />
        <div>
          <h1 className="text-sm font-semibold text-zinc-100">{t("debug.fsm.title")}</h1>
          <p className="text-[11px] text-zinc-500">{t("debug.fsm.subtitle")}</p>
        </div>
        <span className="ml-auto text-[10px] uppercase tracking-widest text-zinc-500">{t("debug.fsm.engine")}</span>
      </header>
      {(definition === null || snapshot === null) && error === null ? (
        <div className="flex-1 flex flex-col items-center justify-center gap-3" data-testid="fsm-loading">
          <div className="w-6 h-6 rounded-full border-2 border-zinc-600 border-t-emerald-400 animate-spin" />
          {t("debug.fsm.loading")}
        </div>
      ) : (
        <div className="flex-1 flex min-h-0">
          <div className="flex-1 flex flex-col min-w-0">
            <div className="flex items-center gap-3 px-4 h-9 border-b border-zinc-800 text-xs">
              <span className="font-semibold">{t("debug.fsm.toolbar")}</span>
              <button data-testid="fsm-logs-toggle" className="rounded border border-zinc-700 px-2" onClick={() => setLogsOpen(!logsOpen)}>
                {t("debug.fsm.logs")}
                {logs.length > 0 ? ` (${logs.length})` : ""}
              </button>
            </div>
            <ScrollArea className="flex-1 min-h-0 p-4">
              <h2 className="text-xs font-semibold text-zinc-400 mb-3">
                {t("debug.fsm.machines")} ({definition?.fsms.length ?? 0})
              </h2>
              <div className="flex flex-col gap-4">
                {(definition?.fsms ?? []).map((fsm) => {
                  const id = fsm.definition.id;
                  const current = snapshot?.fsm_states.find((s) => s.fsm_id === id)?.state ?? fsm.current_state;
                  const out = fsm.definition.transitions.filter((tr) => tr.from === current);
                  return (
                    <div key={id} className="rounded-lg border border-zinc-800 bg-zinc-900/60 p-3" data-testid={`fsm-card-${id}`}>
                      <div className="flex items-center gap-3 mb-2 text-xs">
                        <span className="font-bold text-zinc-100">{id}</span>
                        <span className="text-zinc-500">{t("debug.fsm.current_state")}</span>
                        <span className="text-emerald-400 font-semibold" data-testid={`fsm-current-${id}`}>{current}</span>
                      </div>
                      <div className="flex flex-wrap gap-2">
                        {fsm.definition.states.map((state) => {
                          const live = state === current ? trees.find((a) => a.fsm_id === id && a.state === state)?.tree : undefined;
                          return (
                            <div
                              key={state}
                              className={`min-w-[140px] rounded border p-2 text-[11px] ${state === current ? "border-emerald-500 bg-emerald-950/40" : "border-zinc-800 opacity-50"}`}
                            >
                              <div className="font-semibold mb-1">{state}</div>
                              {(fsm.static_logics?.[state] ?? []).map((logic) => (
                                <div key={logic.extension_id} className="mt-1">
                                  <div className="text-[10px] text-zinc-500">{logic.extension_name}</div>
                                  <BehaviorTreeView node={logic.tree} live={live} />
                                </div>
                              ))}
                            </div>
                          );
                        })}
                      </div>
                      <div className="mt-2 text-[11px]">
                        <span className="text-zinc-500">{t("debug.fsm.transitions")}</span>
                        <div className="flex flex-wrap gap-1 mt-1">
                          {out.length === 0 ? (
                            <span className="text-zinc-600">{t("debug.fsm.no_transitions")}</span>
                          ) : (
                            out.map((tr) => (
                              <span key={`${tr.event}-${tr.to}`} className="flex items-center gap-1 rounded bg-zinc-800 px-2 py-0.5">
                                {tr.event} <ArrowRight size={10} /> {tr.to}
                              </span>
                            ))
                          )}
                        </div>
                      </div>
                    </div>
                  );
                })}
              </div>
            </ScrollArea>
            <div className="max-h-[30%] overflow-y-auto custom-scrollbar border-t border-zinc-800 p-4">
              <h2 className="text-xs font-semibold text-zinc-400 mb-2">
                {t("debug.fsm.active_trees")} ({trees.length})
              </h2>
              {trees.length === 0 ? (
                <p className="text-xs text-zinc-600">{t("debug.fsm.no_active_trees")}</p>
              ) : (
                trees.map((a, i) => (
                  <div key={`${a.fsm_id}-${a.state}-${i}`} className="rounded border border-zinc-800 p-2 mb-2">
                    <div className="flex items-center gap-2 text-xs mb-1">
                      <span className="w-2 h-2 rounded-full bg-emerald-400 animate-pulse" />
                      {a.fsm_id} <ArrowRight size={10} /> {a.state}
                    </div>
                    <BehaviorTreeView node={a.tree} live={a.tree} />
                  </div>
                ))
              )}
            </div>
            <div className="h-7 shrink-0 flex items-center gap-2 px-4 border-t border-zinc-800 text-[11px]" data-testid="fsm-status">
              {error !== null ? (
                <span className="flex items-center gap-1 text-red-400">
                  <AlertTriangle size={12} /> {error}
                </span>
              ) : (
                <>
                  {t("debug.fsm.synced", { time: snapshot ? clock(snapshot.timestamp_ms) : "" })}
                  <span className="w-2 h-2 rounded-full bg-green-500" />
                </>
              )}
            </div>
          </div>
          {logsOpen && (
            <aside className="w-80 shrink-0 border-l border-zinc-800 flex flex-col" data-testid="fsm-flow-log">
              <div className="flex items-center h-9 px-3 border-b border-zinc-800 text-xs">
                <span className="font-semibold">{t("debug.fsm.flow")}</span>
                <button className="ml-auto text-zinc-500" onClick={() => setLogsOpen(false)}>
                  {t("debug.fsm.flow_close")}
                </button>
              </div>
              <div className="flex-1 overflow-y-auto custom-scrollbar p-2 text-[11px] font-mono">
                {logs.length === 0 ? (
                  <p className="text-zinc-600">{t("debug.fsm.no_logs")}</p>
                ) : (
                  logs.map((l, i) => (
                    <div key={i}>
                      <span className="text-zinc-500">{clock(l.timestamp_ms)}</span> [{l.fsm_id.split(":").pop()}] {l.message}
                    </div>
                  ))
                )}
                <div ref={logEnd} />
              </div>
            </aside>
          )}
        </div>
      )}
    </div>
  );
}
