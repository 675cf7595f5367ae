import { Provider } from "jotai";
import { useEffect, type ReactNode } from "react";
import { RhythmProviders } from "../activity/providers";
import { NavGateway } from "../project/navGateway";
import { ProjectProvider, ServiceProvider } from "../project/ProjectProvider";
import type { ControllerRef } from "../project/projectContext";
import { createFsmStore } from "../project/fsmStore";
import { createServices } from "../shell/gateway";
import { projectStateAtom, uiPanelAtom, panels, type Panel, type ProjectState } from "../base/state/atoms";
import { appStore, projectStore } from "../base/state/stores";

// Assembled once when the page's module is evaluated.
const services = createServices();
const fsm = createFsmStore(services.backend);
fsm.setAtomSync((id, state) => {
  if (!state) return;
  if (id === "project_io") projectStore.set(projectStateAtom, state as ProjectState);
  if (id === "ui_panel" && state !== "stopped" && state !== "unstarted" && panels.includes(state as Panel)) {
    appStore.set(uiPanelAtom, state as Panel);
  }
});
const controllerRef: ControllerRef = { current: null };
const gateway = new NavGateway(services, controllerRef);

export function AppProviders({ children }: { children: ReactNode }) {
  useEffect(() => {
    void fsm.start();
    void gateway.start();
    return () => gateway.dispose();
  }, []);
  return (
    <Provider store={appStore}>
      <ServiceProvider services={services}>
        <ProjectProvider controllerRef={controllerRef}>
          <RhythmProviders>{children}</RhythmProviders>
        </ProjectProvider>
      </ServiceProvider>
    </Provider>
  );
}
