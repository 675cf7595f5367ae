import { useMemo } from "react";
import { forgetAssetsAtom } from "../../base/state/atoms";
import { projectStore } from "../../base/state/stores";
import { ctxAssetsAtom, ctxPathAtom } from "../../project/contextAtoms";
import { useProjectControllers } from "../../project/ProjectProvider";
import { invoke } from "../../shell";
import { createAssetActions } from "./assetActions";

// The asset operations bound to the open project.
export function useAssetActions() {
  const { notifyAssetsUpdated } = useProjectControllers();
  return useMemo(
    () =>
      createAssetActions({
        projectPath: () => projectStore.get(ctxPathAtom),
        invoke,
        records: () => projectStore.get(ctxAssetsAtom),
        notifyAssetsUpdated,
        forget: (ids) => projectStore.set(forgetAssetsAtom, ids),
      }),
    [notifyAssetsUpdated],
  );
}
