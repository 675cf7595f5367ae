/*
 * Pins the built-in command table to a written-out copy, so that a changed name, mode, parameter,
 * window flag, subsystem or row position shows up as a failing test. A helper flattens a row into
 * one line of text, and the first test compares those lines, in table order, with the expected
 * list. The second test works on the names alone: it checks that they are distinct, that lookup
 * leads back to the very same row, and that near misses find nothing. The tests only read the
 * table and share no state, so they can run in any order.
 */
#include "commands/dispatcher/command_table.hpp"

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vp::commands {
namespace {

// Flattens one row into the five-field form used by the expected list, so that a mismatch prints
// as readable text instead of a struct dump. The row for greet becomes "greet | sync | name: text
// |  | 7". What a row holds beyond the five fields is not covered: a named type shows only its
// word, so whether it has a reader does not affect the result.
std::string render(const CommandSpec& row) {
  std::string params;
  for (const Param& p : row.params) {
    // Text already collected means an earlier parameter was written, so the separator lands
    // between parameters and never at either end.
    if (!params.empty()) params += "; ";
    // The kind has to be tested before the type. A state parameter built by state() carries
    // ArgType::text as a filler, so testing the type first would print "manager: text" instead of
    // "manager: state FsmManager".
    if (p.kind == Param::Kind::state) {
      params += fmt::format("{}: state {}", p.key, state_kind_name(p.state));
    } else if (p.type == ArgType::named) {
      // Relies on a named parameter having its NamedType set. The arg() overload that takes a
      // NamedType does this; the overload that takes an ArgType leaves the pointer null, so a row
      // built with ArgType::named through it would dereference null here.
      params += fmt::format("{}: {}", p.key, p.named->word);
    } else {
      // The word comes from the table's own arg_type_word, so rewording a type there changes the
      // rendering of every row that uses it, and the expected lines must change too.
      params += fmt::format("{}: {}", p.key, arg_type_word(p.type));
    }
  }
  // Empty fields stay visible: a row with no parameters says "none", while a row that does not
  // take the window leaves its field blank, which gives the two spaces in "|  |". An expected line
  // needs exactly this spacing to match.
  return fmt::format("{} | {} | {} | {} | {}", row.name, row.mode == Mode::sync ? "sync" : "async",
                     params.empty() ? "none" : params, row.takes_app ? "app" : "", row.subsystem);
}

// The interface's contract, row by row: name | mode | parameters in declared
// order | also takes the window | subsystem doing the work.
TEST(CommandTable, EveryRowWithItsModeAndParametersInOrder) {
  // One element per command, in table order. Long rows are split into adjacent string literals
  // that the compiler joins, so a comma belongs only after the last piece of a row. A comma left
  // out between two rows would merge them into one element, and one added inside a row would split
  // it in two. In "state: state LangState" the first word is the parameter's name and the second
  // marks its kind.
  const std::vector<std::string> expected = {
      "cmd_get_error_codes | sync | none |  | 1",
      "cmd_show_error_dialog | sync | code: ErrorCode; message: text | app | 1",
      "get_log_info | async | none | app | 1",
      "log_batch | async | entries: list of AppLogEntry; manager: state LogManager |  | 1",
      "cmd_get_sample_project_path | sync | none |  | 2",
      "cmd_lock_project | sync | path: text; lockState: state ProjectLockManager |  | 2",
      "cmd_unlock_project | sync | lockState: state ProjectLockManager |  | 2",
      "get_feature_registry | sync | none |  | 3",
      "check_node_data | async | brokerState: state BrokerState; nodeId: text; dryRun: flag |  | 4",
      "check_project_data | async | brokerState: state BrokerState |  | 4",
      "cmd_check_migration_needed | async | brokerState: state BrokerState |  | 4",
      "cmd_migrate_project | async | brokerState: state BrokerState |  | 4",
      "repair_project_data | async | brokerState: state BrokerState |  | 4",
      "background_run_aggregation | async | payload: JSON value; extensionRunner: state "
      "ExtensionRunner; wrManager: state WritingRhythmManager |  | 5",
      "get_flow_logs | async | logManager: state LogManager |  | 5",
      "get_fsm_definition | async | fsmId: text; manager: state FsmManager |  | 5",
      "get_fsm_state | async | fsmId: text; manager: state FsmManager |  | 5",
      "get_fsm_telemetry | async | fsmId: text; manager: state FsmManager |  | 5",
      "get_runtime_snapshot | async | fsmManager: state FsmManager; extensionRunner: state "
      "ExtensionRunner; extensionRegistry: state ExtensionRegistry; logManager: state LogManager | "
      " | 5",
      "get_system_definition | async | fsmManager: state FsmManager; extensionRegistry: state "
      "ExtensionRegistry | app | 5",
      "send_fsm_event | async | fsmId: text; event: text; source: optional text; manager: state "
      "FsmManager |  | 5",
      "add_to_recent | sync | name: text; path: text; state: state RecentProjectsState | app | 6",
      "cmd_begin_app_exit | async | manager: state FsmManager; runner: state ExtensionRunner; "
      "lifecycle: state LifecycleManager | app | 6",
      "cmd_final_shutdown | async | lifecycle: state LifecycleManager | app | 6",
      "cmd_force_exit | async | lifecycle: state LifecycleManager | app | 6",
      "get_editor_action_catalog | sync | locale: optional text |  | 6",
      "get_recent_projects | sync | state: state RecentProjectsState |  | 6",
      "save_sidebar_width | sync | width: number | app | 6",
      "update_menu_labels | sync | lang: text; state: state LangState | app | 6",
      "update_recent_node | sync | path: text; nodeId: text; state: state RecentProjectsState | "
      "app | 6",
      "calculate_pages | sync | charCount: 32-bit unsigned integer; charsPerLine: 32-bit unsigned "
      "integer; linesPerPage: 32-bit unsigned integer |  | 7",
      "cmd_get_supported_format_version | sync | none |  | 7",
      "get_legal_data | sync | none |  | 7",
      "get_startup_timestamps | sync | none |  | 7",
      "greet | sync | name: text |  | 7",
      "cmd_add_node | async | title: text; nodeType: text; parentId: optional text; bindId: "
      "optional text; assetIdArg: optional text; manager: state FsmManager; brokerState: state "
      "BrokerState |  | 8",
      "cmd_close_project | async | state: state ActiveProjectPath; brokerState: state BrokerState "
      "|  | 8",
      "cmd_create_project | async | path: text; name: text; manager: state FsmManager; state: "
      "state ActiveProjectPath; brokerState: state BrokerState; ioLocks: state AppIoLocks |  | 8",
      "cmd_create_sampleproject | async | path: text; state: state ActiveProjectPath; brokerState: "
      "state BrokerState |  | 8",
      "cmd_delete_bind_file | async | bindId: text; brokerState: state BrokerState |  | 8",
      "cmd_find_bind_containing_node | async | nodeId: text; brokerState: state BrokerState |  | 8",
      "cmd_get_initial_node_id | async | brokerState: state BrokerState |  | 8",
      "cmd_list_binds | async | brokerState: state BrokerState |  | 8",
      "cmd_load_bind | async | bindId: text; brokerState: state BrokerState |  | 8",
      "cmd_load_config_file | async | name: text; brokerState: state BrokerState |  | 8",
      "cmd_load_convert_settings | async | brokerState: state BrokerState |  | 8",
      "cmd_load_node_content | async | relPath: text; brokerState: state BrokerState |  | 8",
      "cmd_load_project_metadata_query | async | brokerState: state BrokerState |  | 8",
      "cmd_load_ui_state | async | brokerState: state BrokerState |  | 8",
      "cmd_open_project | async | path: text; state: state ActiveProjectPath; brokerState: state "
      "BrokerState |  | 8",
      "cmd_probe_node_disk | async | nodeId: text; expectedContentJson: optional text; manager: "
      "state FsmManager; activePath: state ActiveProjectPath |  | 8",
      "cmd_remove_node_file | async | relPath: text; brokerState: state BrokerState |  | 8",
      "cmd_list_recovery_copies | async | state: state ActiveProjectPath |  | 8",
      "cmd_discard_recovery_copy | async | id: text; state: state ActiveProjectPath |  | 8",
      "cmd_rename_node | async | nodeId: text; newTitle: text; manager: state FsmManager; "
      "brokerState: state BrokerState |  | 8",
      "cmd_rename_project | async | newName: text; manager: state FsmManager; brokerState: state "
      "BrokerState |  | 8",
      "cmd_reorder_nodes | async | activeId: text; overId: optional text; newParentId: optional "
      "text; bindId: text; isMovingDownArg: optional flag; manager: state FsmManager; brokerState: "
      "state BrokerState |  | 8",
      "cmd_save_bind | async | bind: ProjectBind; manager: state FsmManager; brokerState: state "
      "BrokerState |  | 8",
      "cmd_save_config_file | async | name: text; data: JSON value; brokerState: state BrokerState "
      "|  | 8",
      "cmd_save_convert_settings | async | data: JSON value; brokerState: state BrokerState |  | 8",
      "cmd_save_node_content | async | relPath: text; content: JSON value; version: optional "
      "text; base: optional text; manager: state FsmManager; brokerState: state BrokerState | app "
      "| 8",
      "cmd_save_ui_state | async | data: JSON value; brokerState: state BrokerState |  | 8",
      "cmd_search_project | async | query: text; projectState: state ActiveProjectPath |  | 8",
      "cmd_search_project_summary | async | query: text; detailed: list of texts; counted: list of "
      "texts; ticket: optional text; projectState: state ActiveProjectPath |  | 8",
      "cmd_search_project_nodes | async | query: text; nodeIds: list of texts; projectState: state "
      "ActiveProjectPath |  | 8",
      "cmd_stop_search_count | sync | ticket: text |  | 8",
      "cmd_set_active_bind_id | sync | bindId: optional text; state: state ActiveBindId |  | 8",
      "get_startup_arg | sync | state: state StartupPendingPath |  | 8",
      "cmd_asset_file_to_open | async | brokerState: state BrokerState; lockState: state "
      "ProjectLockManager; assetId: text; folder: optional flag |  | 9",
      "cmd_cleanup_unused_resources | async | manager: state FsmManager; brokerState: state "
      "BrokerState |  | 9",
      "cmd_delete_asset | async | assetId: text; manager: state FsmManager; brokerState: state "
      "BrokerState |  | 9",
      "cmd_empty_trash | async | manager: state FsmManager; brokerState: state BrokerState |  | 9",
      "cmd_externalize_asset | async | brokerState: state BrokerState; assetId: text; targetPath: "
      "text; removeOriginal: optional flag |  | 9",
      "cmd_get_asset_data | async | brokerState: state BrokerState; request: GetAssetDataRequest | "
      " | 9",
      "cmd_internalize_asset | async | brokerState: state BrokerState; assetId: text |  | 9",
      "cmd_load_assets | async | brokerState: state BrokerState |  | 9",
      "cmd_prepare_temp_image | async | brokerState: state BrokerState; projectPath: optional "
      "text; assetId: text; assetPath: text; source: text |  | 9",
      "cmd_reconnect_asset | async | brokerState: state BrokerState; assetId: text; input: text; "
      "removePreviousResource: optional flag |  | 9",
      "cmd_register_asset | async | brokerState: state BrokerState; input: text; assetType: text; "
      "title: optional text |  | 9",
      "cmd_rename_asset | async | brokerState: state BrokerState; assetId: text; newTitle: text |  "
      "| 9",
      "cmd_save_asset | async | asset: AssetMetadata; manager: state FsmManager; brokerState: "
      "state BrokerState |  | 9",
      "cmd_save_assets | async | assets: an object that maps asset ids to AssetMetadata records; "
      "manager: state FsmManager; brokerState: state BrokerState |  | 9",
      "cmd_save_image_binary | async | brokerState: state BrokerState; data: byte list; extension: "
      "text |  | 9",
      "cmd_scan_project_consistency | async | brokerState: state BrokerState |  | 9",
      "get_asset_capability_catalog | sync | none |  | 9",
      "wr_flush | async | projectId: text; debugTempId: text; state: state WritingRhythmManager |  "
      "| 10",
      "wr_get_history | async | projectId: text; startTs: 64-bit signed integer; endTs: 64-bit "
      "signed integer; state: state WritingRhythmManager |  | 10",
      "wr_get_status | sync | state: state WritingRhythmManager |  | 10",
      "wr_init_project | async | projectId: text; state: state WritingRhythmManager |  | 10",
      "wr_push_event | async | projectId: text; ms: 64-bit unsigned integer; timestamp: 64-bit "
      "signed integer; state: state WritingRhythmManager |  | 10",
      "wr_push_key | async | projectId: text; count: 32-bit signed integer; debugTempId: text; "
      "state: state WritingRhythmManager; fsmManager: state FsmManager | app | 10",
      "wr_push_keys | async | projectId: text; agesMs: list of 32-bit unsigned integers; "
      "debugTempId: text; state: state WritingRhythmManager; fsmManager: state FsmManager | app | "
      "10",
      "wr_reset | sync | state: state WritingRhythmManager |  | 10",
      "close_wr_session | async | sessionId: 64-bit signed integer; endTs: 64-bit signed integer; "
      "focusSecs: 32-bit signed integer; state: state WritingRhythmManager |  | 11",
      "close_unclosed_wr_sessions | async | projectId: text; state: state WritingRhythmManager |  "
      "| 11",
      "get_wr_achievements_summary | async | projectId: text; state: state WritingRhythmManager |  "
      "| 11",
      "get_wr_aggregate_stats | async | projectId: text; state: state WritingRhythmManager |  | 11",
      "get_wr_daily_stats | async | projectId: text; fromMs: 64-bit signed integer; toMs: 64-bit "
      "signed integer; state: state WritingRhythmManager |  | 11",
      "get_wr_export_stats | async | projectId: text; fromMs: 64-bit signed integer; toMs: 64-bit "
      "signed integer; state: state WritingRhythmManager |  | 11",
      "get_wr_hourly_stats | async | projectId: text; dayStartMs: 64-bit signed integer; state: "
      "state WritingRhythmManager |  | 11",
      "get_wr_minute_stats | async | projectId: text; hourStartMs: 64-bit signed integer; state: "
      "state WritingRhythmManager |  | 11",
      "get_wr_o1_stats | async | projectId: text; fromMs: 64-bit signed integer; toMs: 64-bit "
      "signed integer; step: optional text; state: state WritingRhythmManager |  | 11",
      "open_wr_session | async | projectId: text; startTs: 64-bit signed integer; state: state "
      "WritingRhythmManager |  | 11",
      "recalculate_achievements | async | projectId: text; state: state WritingRhythmManager |  | "
      "11",
      "analyze_txt_file | sync | filePath: text |  | 12",
      "calculate_node_pages | async | relPath: text; charsPerLine: 32-bit unsigned integer; "
      "linesPerPage: 32-bit unsigned integer; brokerState: state BrokerState |  | 12",
      "cmd_get_supported_export_formats | sync | none |  | 12",
      "cmd_run_export | async | brokerState: state BrokerState; format: text; target: text; "
      "targetBindId: text; includeExportStates: list of texts; planId: optional text; options: "
      "ExportOptions | app | 12",
      "cmd_is_export_folder_approved | sync | projectPath: text; folder: text |  | 12",
      "cmd_approve_export_folder | sync | projectPath: text; folder: text |  | 12",
      "import_txt_file | sync | projectPath: text; filePath: text |  | 12",
      "parse_ruby_text_segments | sync | content: text |  | 12",
  };
  std::vector<std::string> actual;
  // Rendering follows the table's own order, so moving a row is as much a change to the expected
  // list as editing one.
  for (const auto& row : command_table()) actual.push_back(render(row));
  // The comparison covers length, order and content at once. EXPECT_EQ does not stop the test on a
  // mismatch, so the count below is still checked and reported.
  EXPECT_EQ(actual, expected);
  int sync = 0;
  for (const auto& row : command_table()) sync += row.mode == Mode::sync ? 1 : 0;
  // A second guard on the mode, apart from the text above: changing a row from async to sync
  // together with its expected line would satisfy the list but raise this total to 30. Adding or
  // removing a sync command means updating this number as well.
  EXPECT_EQ(sync, 29);
}

// Each row must be reachable by its name, and by nothing that merely resembles it. A duplicate
// would leave one of two rows unreachable, since a lookup by name can return only one of them.
TEST(CommandTable, NamesAreUniqueAndFoundOnlyByTheirExactBytes) {
  // Holds views into the table's names, not copies, which works because the table is fixed for the
  // life of the program.
  std::set<std::string_view> names;
  for (const auto& row : command_table()) {
    // insert reports false in second when the name is already present, so a duplicate is flagged
    // at its second occurrence, with the name in the message.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    // The bounds are the lengths found in the table: "greet" has 5 characters and
    // "cmd_get_supported_format_version" has 32. A shorter or longer new name fails here until the
    // bounds are moved.
    EXPECT_GE(row.name.size(), 5u);
    EXPECT_LE(row.name.size(), 32u);
    // Compares addresses, not contents. The loop variable must therefore stay a reference, because
    // the address of a copied row would never equal the pointer that find_command returns.
    EXPECT_EQ(find_command(row.name), &row);
  }
  // Distinct names in the whole table: the 29 sync commands and 83 async ones. It has to change
  // along with the expected list when a command is added or removed.
  EXPECT_EQ(names.size(), 112u);
  // Each string breaks one rule of exact matching: different case, a trailing space, a leading
  // space, a name cut one letter short, and a beginning shared by several commands.
  for (std::string_view near : {"GREET", "greet ", " greet", "gree", "cmd_get"}) {
    EXPECT_EQ(find_command(near), nullptr) << near;
  }
  // The explicit length of 6 keeps the zero byte in the view. Without it the view would end at
  // that byte, equal "greet" and be found. A lookup that compared C strings would stop there too
  // and wrongly match.
  EXPECT_EQ(find_command(std::string_view("greet\0", 6)), nullptr);
}

}  // namespace
}  // namespace vp::commands
