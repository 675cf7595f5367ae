import { atom, useAtomValue } from "jotai";
import { selectAtom } from "jotai/utils";
import { useMemo } from "react";
import { labelled, projectStore } from "../../base/state/stores";
import { ctxAssetsAtom } from "../../project/contextAtoms";

type Raw = Record<string, unknown>;

export const trashedAssetsAtom = labelled(
  "trashedAssetsAtom",
  atom((get) => Object.values(get(ctxAssetsAtom)).filter((record) => record.is_trashed === true)),
);

export interface AssetPlace {
  id: string;
  path: string;
  asset_type: string;
  source: string;
}

export interface AssetDimensions {
  width: number | null;
  height: number | null;
  format: string | null;
}

const str = (value: unknown) => (typeof value === "string" ? value : "");
const num = (value: unknown) => (typeof value === "number" ? value : null);

export function placeOf(record: Raw | undefined): AssetPlace | null {
  if (record === undefined) return null;
  return { id: str(record.id), path: str(record.path), asset_type: str(record.asset_type), source: str(record.source) };
}

export function dimensionsOf(record: Raw | undefined): AssetDimensions | null {
  const meta = record?.meta;
  if (meta === null || typeof meta !== "object") return null;
  const m = meta as Raw;
  return { width: num(m.width), height: num(m.height), format: typeof m.format === "string" ? m.format : null };
}

export function subtypeOf(record: Raw | undefined): string | null {
  const meta = record?.meta as Raw | null | undefined;
  return meta && typeof meta.subtype === "string" ? meta.subtype : null;
}

export function noteOf(record: Raw | undefined): string {
  const note = record?.note;
  if (note === undefined || note === null) return "";
  return typeof note === "string" ? note : JSON.stringify(note);
}

const sameFields = <T extends object>(a: T | null, b: T | null) =>
  a === b || (a !== null && b !== null && Object.keys(a).every((k) => a[k as keyof T] === b[k as keyof T]));

// Each selector redraws its user only when its own value changes.
function useSelected<T>(assetId: string | null, pick: (record: Raw | undefined) => T, equal?: (a: T, b: T) => boolean) {
  const selected = useMemo(
    () => selectAtom(ctxAssetsAtom, (assets) => pick(assetId === null ? undefined : assets[assetId]), equal),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [assetId],
  );
  return useAtomValue(selected, { store: projectStore });
}

export const useAssetTitle = (id: string | null) => useSelected(id, (r) => str(r?.title));
export const useAssetTrashed = (id: string | null) => useSelected(id, (r) => r?.is_trashed === true);
export const useAssetPlace = (id: string | null) => useSelected(id, placeOf, sameFields);
export const useAssetDimensions = (id: string | null) => useSelected(id, dimensionsOf, sameFields);
export const useAssetSubtype = (id: string | null) => useSelected(id, subtypeOf);
export const useAssetNote = (id: string | null) => useSelected(id, noteOf);
export const useAssetRecord = (id: string | null) => useSelected(id, (r) => r ?? null);
