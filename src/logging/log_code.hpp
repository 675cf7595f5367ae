/*
 * Defines the log codes as an enum with explicit numbers and pairs them with their identifier
 * texts in a compile-time table. Lookups by number search that table by bisection and lookups by
 * identifier scan it, so adding a code takes two edits at the same place in the order: an enum
 * member and a table row. The file sink prints a number, while formatting a code through fmt
 * prints the identifier. The table is constant, so reading it needs no lock.
 */
#pragma once
// The fixed table of named log codes. A code has a number (what log lines
// show, zero-padded) and an identifier (what is exchanged with the interface
// and what a code formats as).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <fmt/format.h>

namespace vp::logging {

// Members in ascending order of their numbers; that order is the table order.
// StgSaveConvertFailed (316) and UiBinderDeleteFailed (608) are codes the
// interface sends for failed saves of export plans and failed deletion of a
// bind or emptying of the trash; they take free numbers in their groups.
enum class LogCode : std::uint16_t {
  // Each number is written out rather than counted on, so inserting a member leaves the others as
  // they are. Lines already written keep their meaning only as long as a number is not given to
  // another code.
  AppBenchmarkReport = 101,
  AppBenchmarkFailed = 102,
  AppLoadIgnored = 103,
  AppSystemBusy = 104,
  AppProjectLoadSuccess = 105,
  AppProjectLoadFailed = 106,
  AppInitializationStarted = 107,
  AppInitializationCompleted = 108,
  AppInitializationFailed = 109,
  AppStageTransition = 110,
  AppSetupListenersFailed = 111,
  AppRestoreStateFailed = 112,
  // In a file line the number follows the level tag without a space: an info record with this code
  // shows [INF113].
  AppInfo = 113,
  // The prefix changes here but the count runs on; the order is by number, not by prefix.
  WrDataLoadFailed = 114,
  WrFlushSuccess = 115,
  WrFlushFailed = 116,
  // 117 to 119 are free. A gap is not a code: log_code_from_number gives nullopt for 118.
  AppWatcherEventError = 120,
  AppWatcherError = 121,
  AppWatcherRenamed = 122,
  AppWatcherAutoRegisterFailed = 123,
  AppWatcherRenameFailed = 124,
  AppFolderOpenFailed = 125,
  AppIoError = 126,
  WrDebugEventReceived = 130,
  WrDebugMinuteTransition = 131,
  WrDebugTaskSpawned = 132,
  // Stands between two Wr members because of its number; moving its table row up to the other App
  // codes would break the ascending order and stop the build.
  AppSystemStatus = 133,
  WrDebugEvent = 134,
  AppTaskStarted = 140,
  AppTaskProgress = 141,
  AppTaskSuccess = 142,
  AppTaskError = 143,
  AppTaskCancelled = 144,
  // Starts at 220 and not at 201; 145 to 219 are free.
  AuthLegalAccepted = 220,
  AuthLegalFailed = 221,
  AuthHashCheckSuccess = 222,
  AuthHashCheckDisplay = 223,
  // 301 to 316 run without a gap, so a new code in this group has to take a free number such as
  // 317 and stand after StgSaveConvertFailed.
  StgCheckFolderFailed = 301,
  StgCreateProjectFailed = 302,
  StgRenameProjectFailed = 303,
  StgRenameNodeIgnored = 304,
  StgRenameNodeFailed = 305,
  StgSaveAssetsIgnored = 306,
  StgSaveAssetIgnored = 307,
  StgDeleteAssetIgnored = 308,
  StgSaveBindIgnored = 309,
  StgSaveNodeIgnored = 310,
  StgMigrationFailed = 311,
  StgLoadStatsFailed = 312,
  StgRemoveFileFailed = 313,
  StgInfoGeneric = 314,
  StgLoadConvertFailed = 315,
  StgSaveConvertFailed = 316,
  StgHashLoadFailed = 320,
  StgHashSaveSuccess = 321,
  StgHashSaveFailed = 322,
  // 401 to 421 are taken without a gap, across two prefixes; the next free number is 422, behind
  // DbInitFailed.
  AtomCircularRef = 401,
  AtomSaveAfterAddFailed = 402,
  AtomCircularMove = 403,
  AtomSaveAfterReorderFailed = 404,
  AtomSaveAfterRepairFailed = 405,
  AtomSaveTitleFailed = 406,
  AtomLoadBindFailed = 407,
  AtomDeleteEffectsFailed = 408,
  AtomDeletePhysicalFailed = 409,
  AtomSaveAfterEmptyTrashFailed = 410,
  AtomRestoreEffectsFailed = 411,
  AtomCleanupEffectsFailed = 412,
  AtomSaveProjectFailed = 413,
  AtomConsistencyScanFailed = 414,
  AtomRegisterAssetFailed = 415,
  AtomReconnectAssetFailed = 416,
  AtomSaveImageFailed = 417,
  AtomResourceCleanupFailed = 418,
  AtomResolveAssetFailed = 419,
  DbInitIgnored = 420,
  DbInitFailed = 421,
  // These codes fill 430 to 435, with 436 to 439 free behind them.
  SaveNodeAssetNotFound = 430,
  SaveMaterializationFailed = 431,
  SaveNodePathMissing = 432,
  SaveNodeFailed = 433,
  SaveProjectPathMissing = 434,
  SaveProjectFailed = 435,
  ActFlushDbFailed = 440,
  ActSaveStoreFailed = 441,
  // 450 to 453 are the last of the four hundreds; 454 to 499 are free.
  LfcEnterStateFailed = 450,
  LfcExitStateFailed = 451,
  LfcLockFailed = 452,
  LfcUnlockFailed = 453,
  RtFetchDbError = 501,
  EditorLoadContentFailed = 502,
  EditorMarkStripped = 503,
  EditorSanityCheckFailed = 504,
  ExpNotDesktop = 510,
  ExpFailed = 511,
  // 601 to 608 are taken, and 609 is the one free number before the next group.
  UiBinderLoadFailed = 601,
  UiBinderImportAnalysisFailed = 602,
  UiBinderImportFailed = 603,
  UiBinderMigrationFailed = 604,
  UiBinderMoveInvalid = 605,
  UiBinderCreateFailed = 606,
  UiBinderDeleteAssetFailed = 607,
  UiBinderDeleteFailed = 608,
  UiAssetRenameFailed = 610,
  UiAssetInternalizeFailed = 611,
  UiAssetExternalizeFailed = 612,
  UiAssetDeleteFailed = 613,
  UiAssetReconnectFailed = 614,
  UiPickerPickFailed = 620,
  UiPickerRegisterFailed = 621,
  // The highest number in the table, and the largest that fits the three digits of a log line;
  // 1000 would still print but make the code field four wide. A lookup above it ends past the last
  // row and gives nullopt.
  UiError = 999,
};

// One row of the table. The order check and the number searches work on code, while name is what
// the name lookups return or compare.
struct LogCodeInfo {
  // Key of the ascending order; two rows with one number are refused at compile time.
  LogCode code;
  // In the table this is a view of a string literal, so it stays valid for the whole run and may
  // be kept without a copy.
  std::string_view name;
};

// Every member in table order.
inline constexpr auto kLogCodeTable = std::to_array<LogCodeInfo>({
    {LogCode::AppBenchmarkReport, "AppBenchmarkReport"},
    {LogCode::AppBenchmarkFailed, "AppBenchmarkFailed"},
    {LogCode::AppLoadIgnored, "AppLoadIgnored"},
    {LogCode::AppSystemBusy, "AppSystemBusy"},
    {LogCode::AppProjectLoadSuccess, "AppProjectLoadSuccess"},
    {LogCode::AppProjectLoadFailed, "AppProjectLoadFailed"},
    {LogCode::AppInitializationStarted, "AppInitializationStarted"},
    {LogCode::AppInitializationCompleted, "AppInitializationCompleted"},
    {LogCode::AppInitializationFailed, "AppInitializationFailed"},
    {LogCode::AppStageTransition, "AppStageTransition"},
    {LogCode::AppSetupListenersFailed, "AppSetupListenersFailed"},
    {LogCode::AppRestoreStateFailed, "AppRestoreStateFailed"},
    {LogCode::AppInfo, "AppInfo"},
    {LogCode::WrDataLoadFailed, "WrDataLoadFailed"},
    {LogCode::WrFlushSuccess, "WrFlushSuccess"},
    {LogCode::WrFlushFailed, "WrFlushFailed"},
    {LogCode::AppWatcherEventError, "AppWatcherEventError"},
    {LogCode::AppWatcherError, "AppWatcherError"},
    {LogCode::AppWatcherRenamed, "AppWatcherRenamed"},
    {LogCode::AppWatcherAutoRegisterFailed, "AppWatcherAutoRegisterFailed"},
    {LogCode::AppWatcherRenameFailed, "AppWatcherRenameFailed"},
    {LogCode::AppFolderOpenFailed, "AppFolderOpenFailed"},
    {LogCode::AppIoError, "AppIoError"},
    {LogCode::WrDebugEventReceived, "WrDebugEventReceived"},
    {LogCode::WrDebugMinuteTransition, "WrDebugMinuteTransition"},
    {LogCode::WrDebugTaskSpawned, "WrDebugTaskSpawned"},
    {LogCode::AppSystemStatus, "AppSystemStatus"},
    {LogCode::WrDebugEvent, "WrDebugEvent"},
    {LogCode::AppTaskStarted, "AppTaskStarted"},
    {LogCode::AppTaskProgress, "AppTaskProgress"},
    {LogCode::AppTaskSuccess, "AppTaskSuccess"},
    {LogCode::AppTaskError, "AppTaskError"},
    {LogCode::AppTaskCancelled, "AppTaskCancelled"},
    {LogCode::AuthLegalAccepted, "AuthLegalAccepted"},
    {LogCode::AuthLegalFailed, "AuthLegalFailed"},
    {LogCode::AuthHashCheckSuccess, "AuthHashCheckSuccess"},
    {LogCode::AuthHashCheckDisplay, "AuthHashCheckDisplay"},
    {LogCode::StgCheckFolderFailed, "StgCheckFolderFailed"},
    {LogCode::StgCreateProjectFailed, "StgCreateProjectFailed"},
    {LogCode::StgRenameProjectFailed, "StgRenameProjectFailed"},
    {LogCode::StgRenameNodeIgnored, "StgRenameNodeIgnored"},
    {LogCode::StgRenameNodeFailed, "StgRenameNodeFailed"},
    {LogCode::StgSaveAssetsIgnored, "StgSaveAssetsIgnored"},
    {LogCode::StgSaveAssetIgnored, "StgSaveAssetIgnored"},
    {LogCode::StgDeleteAssetIgnored, "StgDeleteAssetIgnored"},
    {LogCode::StgSaveBindIgnored, "StgSaveBindIgnored"},
    {LogCode::StgSaveNodeIgnored, "StgSaveNodeIgnored"},
    {LogCode::StgMigrationFailed, "StgMigrationFailed"},
    {LogCode::StgLoadStatsFailed, "StgLoadStatsFailed"},
    {LogCode::StgRemoveFileFailed, "StgRemoveFileFailed"},
    {LogCode::StgInfoGeneric, "StgInfoGeneric"},
    {LogCode::StgLoadConvertFailed, "StgLoadConvertFailed"},
    {LogCode::StgSaveConvertFailed, "StgSaveConvertFailed"},
    {LogCode::StgHashLoadFailed, "StgHashLoadFailed"},
    {LogCode::StgHashSaveSuccess, "StgHashSaveSuccess"},
    {LogCode::StgHashSaveFailed, "StgHashSaveFailed"},
    {LogCode::AtomCircularRef, "AtomCircularRef"},
    {LogCode::AtomSaveAfterAddFailed, "AtomSaveAfterAddFailed"},
    {LogCode::AtomCircularMove, "AtomCircularMove"},
    {LogCode::AtomSaveAfterReorderFailed, "AtomSaveAfterReorderFailed"},
    {LogCode::AtomSaveAfterRepairFailed, "AtomSaveAfterRepairFailed"},
    {LogCode::AtomSaveTitleFailed, "AtomSaveTitleFailed"},
    {LogCode::AtomLoadBindFailed, "AtomLoadBindFailed"},
    {LogCode::AtomDeleteEffectsFailed, "AtomDeleteEffectsFailed"},
    {LogCode::AtomDeletePhysicalFailed, "AtomDeletePhysicalFailed"},
    {LogCode::AtomSaveAfterEmptyTrashFailed, "AtomSaveAfterEmptyTrashFailed"},
    {LogCode::AtomRestoreEffectsFailed, "AtomRestoreEffectsFailed"},
    {LogCode::AtomCleanupEffectsFailed, "AtomCleanupEffectsFailed"},
    {LogCode::AtomSaveProjectFailed, "AtomSaveProjectFailed"},
    {LogCode::AtomConsistencyScanFailed, "AtomConsistencyScanFailed"},
    {LogCode::AtomRegisterAssetFailed, "AtomRegisterAssetFailed"},
    {LogCode::AtomReconnectAssetFailed, "AtomReconnectAssetFailed"},
    {LogCode::AtomSaveImageFailed, "AtomSaveImageFailed"},
    {LogCode::AtomResourceCleanupFailed, "AtomResourceCleanupFailed"},
    {LogCode::AtomResolveAssetFailed, "AtomResolveAssetFailed"},
    {LogCode::DbInitIgnored, "DbInitIgnored"},
    {LogCode::DbInitFailed, "DbInitFailed"},
    {LogCode::SaveNodeAssetNotFound, "SaveNodeAssetNotFound"},
    {LogCode::SaveMaterializationFailed, "SaveMaterializationFailed"},
    {LogCode::SaveNodePathMissing, "SaveNodePathMissing"},
    {LogCode::SaveNodeFailed, "SaveNodeFailed"},
    {LogCode::SaveProjectPathMissing, "SaveProjectPathMissing"},
    {LogCode::SaveProjectFailed, "SaveProjectFailed"},
    {LogCode::ActFlushDbFailed, "ActFlushDbFailed"},
    {LogCode::ActSaveStoreFailed, "ActSaveStoreFailed"},
    {LogCode::LfcEnterStateFailed, "LfcEnterStateFailed"},
    {LogCode::LfcExitStateFailed, "LfcExitStateFailed"},
    {LogCode::LfcLockFailed, "LfcLockFailed"},
    {LogCode::LfcUnlockFailed, "LfcUnlockFailed"},
    {LogCode::RtFetchDbError, "RtFetchDbError"},
    {LogCode::EditorLoadContentFailed, "EditorLoadContentFailed"},
    {LogCode::EditorMarkStripped, "EditorMarkStripped"},
    {LogCode::EditorSanityCheckFailed, "EditorSanityCheckFailed"},
    {LogCode::ExpNotDesktop, "ExpNotDesktop"},
    {LogCode::ExpFailed, "ExpFailed"},
    {LogCode::UiBinderLoadFailed, "UiBinderLoadFailed"},
    {LogCode::UiBinderImportAnalysisFailed, "UiBinderImportAnalysisFailed"},
    {LogCode::UiBinderImportFailed, "UiBinderImportFailed"},
    {LogCode::UiBinderMigrationFailed, "UiBinderMigrationFailed"},
    {LogCode::UiBinderMoveInvalid, "UiBinderMoveInvalid"},
    {LogCode::UiBinderCreateFailed, "UiBinderCreateFailed"},
    {LogCode::UiBinderDeleteAssetFailed, "UiBinderDeleteAssetFailed"},
    {LogCode::UiBinderDeleteFailed, "UiBinderDeleteFailed"},
    {LogCode::UiAssetRenameFailed, "UiAssetRenameFailed"},
    {LogCode::UiAssetInternalizeFailed, "UiAssetInternalizeFailed"},
    {LogCode::UiAssetExternalizeFailed, "UiAssetExternalizeFailed"},
    {LogCode::UiAssetDeleteFailed, "UiAssetDeleteFailed"},
    {LogCode::UiAssetReconnectFailed, "UiAssetReconnectFailed"},
    {LogCode::UiPickerPickFailed, "UiPickerPickFailed"},
    {LogCode::UiPickerRegisterFailed, "UiPickerRegisterFailed"},
    {LogCode::UiError, "UiError"},
});

// The span covers the constant table itself, not a copy, and stays valid for the whole run. Its
// rows are in ascending number order, which callers may rely on for their own searches.
std::span<const LogCodeInfo> log_code_table() noexcept;

// The identifier of a code, exactly as in the table (126 -> "AppIoError").
std::string_view log_code_name(LogCode code) noexcept;

// The member with this number, if the table has one.
std::optional<LogCode> log_code_from_number(std::uint32_t number) noexcept;

// The member with this identifier, byte for byte.
std::optional<LogCode> log_code_from_name(std::string_view name) noexcept;

// Usable at compile time, which the order check in log_code.cpp needs. The result type is the
// enum's underlying type, so the cast loses nothing; a value that was cast from a number outside
// the table comes back as that number, without a check.
[[nodiscard]] constexpr std::uint16_t log_code_number(LogCode code) noexcept {
  return static_cast<std::uint16_t>(code);
}

}  // namespace vp::logging

// A code formats as its identifier.
template <>
struct fmt::formatter<vp::logging::LogCode> : fmt::formatter<std::string_view> {
  // parse() comes from the string_view formatter, so width and alignment work on the identifier:
  // {:>12} with AppInfo gives five spaces and then the name. The context is a template parameter,
  // so the formatter is not tied to one kind of output.
  template <class Context>
  auto format(vp::logging::LogCode code, Context& ctx) const {
    // A value that is not in the table prints as Unknown instead of failing.
    return fmt::formatter<std::string_view>::format(vp::logging::log_code_name(code), ctx);
  }
};
