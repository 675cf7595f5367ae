import { useAtomValue } from "jotai";
import { projectStore } from "../../base/state/stores";
import { isReadOnlyNode } from "../../editor/pane/paneAtoms";
import { ctxActiveBindAtom } from "../../project/contextAtoms";
import { useAssetRecord } from "../store/assetAtoms";

// The record of a node open in a pane, and whether the pane may change it.
export function usePaneAsset(nodeId: string) {
  const bind = useAtomValue(ctxActiveBindAtom, { store: projectStore });
  const entry = bind?.nodes?.[nodeId] as { asset_id?: unknown } | undefined;
  const assetId = typeof entry?.asset_id === "string" ? entry.asset_id : null;
  const record = useAssetRecord(assetId);
  const readOnly = isReadOnlyNode(record?.is_trashed === true, bind?.id);
  return { bind, assetId, record, readOnly };
}
