import type { LogCode } from "../../shell/commandTypes";

// The code names the page logs under.
const names = [
  "AppBenchmarkReport",
  "AppBenchmarkFailed",
  "AppLoadIgnored",
  "AppSystemBusy",
  "AppSystemStatus",
  "AppProjectLoadSuccess",
  "AppProjectLoadFailed",
  "AppInitializationStarted",
  "AppInitializationCompleted",
  "AppInitializationFailed",
  "AppSetupListenersFailed",
  "AppRestoreStateFailed",
  "AppInfo",
  "AuthLegalAccepted",
  "AuthLegalFailed",
  "AuthHashCheckSuccess",
  "AuthHashCheckDisplay",
  "StgCheckFolderFailed",
  "StgCreateProjectFailed",
  "StgRenameProjectFailed",
  "StgRenameNodeIgnored",
  "StgRenameNodeFailed",
  "StgSaveAssetsIgnored",
  "StgSaveAssetIgnored",
  "StgDeleteAssetIgnored",
  "StgSaveBindIgnored",
  "StgSaveNodeIgnored",
  "StgMigrationFailed",
  "StgLoadStatsFailed",
  "StgRemoveFileFailed",
  "StgInfoGeneric",
  "StgHashLoadFailed",
  "StgHashSaveSuccess",
  "StgHashSaveFailed",
  "StgLoadConvertFailed",
  "StgSaveConvertFailed",
  "AtomCircularRef",
  "AtomSaveAfterAddFailed",
  "AtomCircularMove",
  "AtomSaveAfterReorderFailed",
  "AtomSaveAfterRepairFailed",
  "AtomSaveTitleFailed",
  "AtomLoadBindFailed",
  "AtomDeleteEffectsFailed",
  "AtomDeletePhysicalFailed",
  "AtomSaveAfterEmptyTrashFailed",
  "AtomRestoreEffectsFailed",
  "AtomCleanupEffectsFailed",
  "AtomSaveProjectFailed",
  "AtomConsistencyScanFailed",
  "AtomRegisterAssetFailed",
  "AtomReconnectAssetFailed",
  "AtomSaveImageFailed",
  "AtomResourceCleanupFailed",
  "AtomResolveAssetFailed",
  "DbInitIgnored",
  "DbInitFailed",
  "SaveNodeAssetNotFound",
  "SaveMaterializationFailed",
  "SaveNodePathMissing",
  "SaveNodeFailed",
  "SaveProjectPathMissing",
  "SaveProjectFailed",
  "ActFlushDbFailed",
  "ActSaveStoreFailed",
  "WrDataLoadFailed",
  "WrFlushSuccess",
  "WrFlushFailed",
  "WrDebugEvent",
  "LfcEnterStateFailed",
  "LfcExitStateFailed",
  "LfcLockFailed",
  "LfcUnlockFailed",
  "RtFetchDbError",
  "EditorLoadContentFailed",
  "EditorMarkStripped",
  "EditorSanityCheckFailed",
  "ExpNotShell",
  "ExpFailed",
  "UiBinderLoadFailed",
  "UiBinderImportAnalysisFailed",
  "UiBinderImportFailed",
  "UiBinderMigrationFailed",
  "UiBinderMoveInvalid",
  "UiBinderCreateFailed",
  "UiBinderDeleteFailed",
  "UiBinderDeleteAssetFailed",
  "UiAssetRenameFailed",
  "UiAssetInternalizeFailed",
  "UiAssetExternalizeFailed",
  "UiAssetDeleteFailed",
  "UiAssetReconnectFailed",
  "UiPickerPickFailed",
  "UiPickerRegisterFailed",
  "UiError",
] as const;

export type PageLogCode = (typeof names)[number];

// The core refuses a whole batch that carries a name its table lacks; the
// one such name travels as no code, with the name leading the message.
const unknownToCore = ["ExpNotShell"] as const satisfies readonly PageLogCode[];
type CoreCode = Exclude<PageLogCode, (typeof unknownToCore)[number]>;
// Fails to build when the core's table drops a name the page still sends.
const _sendable: readonly LogCode[] = names.filter(
  (n): n is CoreCode => !(unknownToCore as readonly string[]).includes(n),
) as readonly CoreCode[];
void _sendable;

export function sendableCode(code: PageLogCode | null, message: string): { code: LogCode | null; message: string } {
  if (code !== null && (unknownToCore as readonly string[]).includes(code)) return { code: null, message: `[${code}] ${message}` };
  return { code: code as LogCode | null, message };
}

// APP_INFO -> AppInfo: the upper-snake key of each name.
export function upperSnake(name: string): string {
  return name.replace(/([a-z0-9])([A-Z])/g, "$1_$2").toUpperCase();
}

type Registry = { readonly [key: string]: PageLogCode };

export const LogCodes: Registry = Object.freeze(
  Object.fromEntries(names.map((name) => [upperSnake(name), name])),
);

export const logCodeNames: readonly PageLogCode[] = names;
