import { useAtomValue } from "jotai";
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { projectStateAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import { invoke, isInShell, listen } from "../shell";
import { KeyProvider } from "./keys/keyProvider";
import type { RhythmBridge, RhythmProvider } from "./keys/rhythmProvider";
import { ActivityProvider } from "./rhythm/activityProvider";
import { WritingEngineProvider } from "./rhythm/writingEngineProvider";

const shellBridge: RhythmBridge = { invoke: (name, args) => invoke(name, args), listen: (event, handler) => listen(event, handler) };
const bridge = () => shellBridge;

// One of each for the page's whole life: opening another project never
// makes new ones.
export const keyProvider = new KeyProvider(bridge);
export const writingEngineProvider = new WritingEngineProvider(bridge);
export const activityProvider = new ActivityProvider(bridge);

const KeyContext = createContext<KeyProvider | null>(null);
const EngineContext = createContext<WritingEngineProvider | null>(null);
const ActivityContext = createContext<ActivityProvider | null>(null);

function needed<T>(value: T | null, hook: string): T {
  if (value === null) throw new Error(`${hook} must be used within AppProviders`);
  return value;
}

export const useKeyProvider = () => needed(useContext(KeyContext), "useKeyProvider");
export const useWritingEngineProvider = () => needed(useContext(EngineContext), "useWritingEngineProvider");
export const useActivityProvider = () => needed(useContext(ActivityContext), "useActivityProvider");

export interface RhythmSet {
  keys: KeyProvider;
  engine: WritingEngineProvider;
  activity: ActivityProvider;
}

const pageSet: RhythmSet = { keys: keyProvider, engine: writingEngineProvider, activity: activityProvider };

// Hands the providers to the views. A closed project leaves no figure of
// its own behind: the live status goes back to its defaults.
export function RhythmProviders({ children, set = pageSet }: { children: ReactNode; set?: RhythmSet }) {
  const projectState = useAtomValue(projectStateAtom, { store: projectStore });
  useEffect(() => {
    if (set !== pageSet || !isInShell()) return;
    set.engine.start();
    set.activity.start();
    return set.keys.watchPage(window);
  }, [set]);
  useEffect(() => {
    if (projectState === "Closed") set.engine.resetStatus();
  }, [projectState, set]);
  return (
    <KeyContext.Provider value={set.keys}>
      <EngineContext.Provider value={set.engine}>
        <ActivityContext.Provider value={set.activity}>{children}</ActivityContext.Provider>
      </EngineContext.Provider>
    </KeyContext.Provider>
  );
}

// A view's value read from a provider: recomputed on each notification and
// replaced only when `equal` says it changed, so a view re-renders only for
// what it shows.
export function useProviderSelector<P extends RhythmProvider, T>(
  provider: P,
  selector: (provider: P) => T,
  equal: (a: T, b: T) => boolean = Object.is,
): T {
  const [value, setValue] = useState(() => selector(provider));
  const latest = useRef({ selector, equal });
  latest.current = { selector, equal };
  useEffect(() => {
    const update = () =>
      setValue((old) => {
        const next = latest.current.selector(provider);
        return latest.current.equal(old, next) ? old : next;
      });
    update();
    return provider.subscribe(update);
  }, [provider]);
  return value;
}

export const samePair = (a: readonly [number, number], b: readonly [number, number]) => a[0] === b[0] && a[1] === b[1];
