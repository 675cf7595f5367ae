import { Provider, useAtomValue, useSetAtom } from "jotai";
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { activeBindAtom, activeNodeIdAtom, assetsAtom, projectPathAtom } from "../base/state/atoms";
import { projectStore } from "../base/state/stores";
import { Log } from "../base/logging/logger";
import { isInShell } from "../shell";
import { call } from "../shell/call";
import type { Services } from "../shell/gateway";
import {
  ctxActiveBindAtom,
  ctxActiveCallIdAtom,
  ctxActiveNodeIdAtom,
  ctxAssetsAtom,
  ctxBindsAtom,
  ctxPathAtom,
  ctxSelectedCallIdsAtom,
  ctxTrushBindAtom,
  ctxTrushReadyAtom,
} from "./contextAtoms";
import { runBeforeSwitchFlush } from "./save";
import { createProjectContext, idleControllers, type ControllerRef, type Controllers } from "./projectContext";

const ServicesContext = createContext<Services | null>(null);

export function ServiceProvider({ services, children }: { services: Services; children: ReactNode }) {
  return <ServicesContext.Provider value={services}>{children}</ServicesContext.Provider>;
}

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (services === null) throw new Error("useServices must be used within <ServiceProvider>");
  return services;
}

const ControllersContext = createContext<Controllers | null>(null);

// Copies the context into the main project atoms.
function ContextMirror() {
  const path = useAtomValue(ctxPathAtom);
  const bind = useAtomValue(ctxActiveBindAtom);
  const assets = useAtomValue(ctxAssetsAtom);
  const node = useAtomValue(ctxActiveNodeIdAtom);
  const setPath = useSetAtom(projectPathAtom);
  const setBind = useSetAtom(activeBindAtom);
  const setAssets = useSetAtom(assetsAtom);
  const setNode = useSetAtom(activeNodeIdAtom);
  useEffect(() => setPath(path), [path, setPath]);
  useEffect(() => setBind(bind), [bind, setBind]);
  useEffect(() => setAssets(assets), [assets, setAssets]);
  useEffect(() => setNode(node.nodeId), [node, setNode]);
  // The core's automatic exports use the bind the writer has open.
  const bindId = typeof bind?.id === "string" ? bind.id : null;
  useEffect(() => {
    if (!isInShell()) return;
    call("cmd_set_active_bind_id", { bindId }).catch((error) =>
      Log.error("AppInfo", `Failed to set the active bind: ${error instanceof Error ? error.message : String(error)}`),
    );
  }, [bindId]);
  return null;
}

export function ProjectProvider({ children, controllerRef }: { children: ReactNode; controllerRef: ControllerRef }) {
  const services = useServices();
  const [controllers, setControllers] = useState<Controllers>(idleControllers);
  const context = useMemo(() => createProjectContext(services.storage, setControllers, runBeforeSwitchFlush), [services]);
  useEffect(() => {
    controllerRef.current = context.handle;
    return () => {
      controllerRef.current = null;
    };
  }, [context, controllerRef]);
  return (
    <Provider store={projectStore}>
      <ControllersContext.Provider value={controllers}>
        <ContextMirror />
        {children}
      </ControllersContext.Provider>
    </Provider>
  );
}

export function useProjectControllers(): Controllers {
  const controllers = useContext(ControllersContext);
  if (controllers === null) throw new Error("useProjectControllers must be used within <ProjectProvider>");
  return controllers;
}

export function useProjectContext() {
  const controllers = useProjectControllers();
  const node = useAtomValue(ctxActiveNodeIdAtom);
  return {
    path: useAtomValue(ctxPathAtom),
    assets: useAtomValue(ctxAssetsAtom),
    binds: useAtomValue(ctxBindsAtom),
    activeBind: useAtomValue(ctxActiveBindAtom),
    activeNodeId: node.nodeId,
    activeNodeSessionId: node.uuid,
    trushBind: useAtomValue(ctxTrushBindAtom),
    trushReady: useAtomValue(ctxTrushReadyAtom),
    selectedCallIds: useAtomValue(ctxSelectedCallIdsAtom),
    activeCallId: useAtomValue(ctxActiveCallIdAtom),
    ...controllers,
  };
}

export const useProjectPath = () => useAtomValue(ctxPathAtom);
export const useActiveNodeId = () => useAtomValue(ctxActiveNodeIdAtom).nodeId;
export const useActiveNodeSessionId = () => useAtomValue(ctxActiveNodeIdAtom).uuid;
export const useActiveBind = () => useAtomValue(ctxActiveBindAtom);
export const useTrushBind = () => useAtomValue(ctxTrushBindAtom);
export const useTrushReady = () => useAtomValue(ctxTrushReadyAtom);
