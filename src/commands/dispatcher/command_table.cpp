/*
 * Holds one constant row per command, giving the arguments and shared states it needs, and finds a
 * row by its name. Readers of whole records are first wrapped into functions of one shape, so that
 * named argument types can carry them; the parameter lists use those types and the rows use the
 * lists. The tables are built at compile time and never change, so lookups need no lock and the
 * pointers and views handed out stay valid for the whole run.
 */
#include "commands/dispatcher/command_table.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>

#include "base/json_record.hpp"
#include "interchange/export/export_options.hpp"
#include "logging/app_log_entry.hpp"
#include "project/asset_records.hpp"
#include "project/project_bind.hpp"
#include "storage/asset_data_request.hpp"

namespace vp::commands {
namespace {

// Tries to read the value as a T and reports only whether that worked, with the reason in error.
// The record itself is dropped, so a handler that wants it has to read the argument again. T must
// be default constructible, because read_value fills an object that already exists.
template <class T>
bool read_record(const Json& value, std::string& error) {
  T out{};
  return json::read_value(value, out, error);
}

// Does the same for types that come with a reader function of their own. The reader is a template
// argument, so each one yields a separate plain function whose address can stand in a constexpr
// NamedType. error is written only on failure; on success it keeps what the caller had in it.
template <auto Reader>
bool read_with(const Json& value, std::string& error) {
  auto out = Reader(value);
  if (!out) error = std::move(out.error());
  return out.has_value();
}

// A NamedType pairs a label with the function that decides whether a value passes. These objects
// are constants at namespace scope, so the parameter lists below can use them in constant
// expressions.
constexpr NamedType kErrorCodeType{"ErrorCode", &read_with<&logging::read_error_code>};
constexpr NamedType kAppLogEntryListType{"list of AppLogEntry",
                                         &read_with<&logging::read_app_log_entries>};
constexpr NamedType kProjectBindType{"ProjectBind", &read_record<project::ProjectBind>};
constexpr NamedType kAssetMetadataType{"AssetMetadata", &read_record<project::AssetMetadata>};
// The label is a phrase, not a C++ type name, so code should not match on it. Reading into a
// std::map leaves at most one record for each asset id.
constexpr NamedType kAssetMetadataMapType{
    "an object that maps asset ids to AssetMetadata records",
    &read_record<std::map<std::string, project::AssetMetadata>>};
constexpr NamedType kGetAssetDataRequestType{"GetAssetDataRequest",
                                             &read_record<storage::GetAssetDataRequest>};
constexpr NamedType kExportOptionsType{"ExportOptions", &read_record<interchange::ExportOptions>};

// Each list belongs to the command its name carries after "k_". An arg entry names a key the page
// sends, a state entry a shared object the registry must hold. Handlers read arguments by the same
// text, so renaming a key here means renaming it in the handler and in the page.
constexpr Param k_cmd_show_error_dialog[] = {arg("code", kErrorCodeType),
                                             arg("message", ArgType::text)};
// The text of a state entry does not identify the state: "manager" is the LogManager here and the
// FsmManager in other lists. The StateKind is what counts, and handlers look states up by C++
// type.
constexpr Param k_log_batch[] = {arg("entries", kAppLogEntryListType),
                                 state("manager", StateKind::LogManager)};
constexpr Param k_cmd_lock_project[] = {arg("path", ArgType::text),
                                        state("lockState", StateKind::ProjectLockManager)};
// Takes no path, unlike cmd_lock_project. Which project is unlocked can therefore depend only on
// the lock manager, the state both commands share.
constexpr Param k_cmd_unlock_project[] = {state("lockState", StateKind::ProjectLockManager)};
// dryRun is a plain flag, not an optional one, so a call that leaves it out is refused instead of
// falling back to a default.
constexpr Param k_check_node_data[] = {state("brokerState", StateKind::BrokerState),
                                       arg("nodeId", ArgType::text), arg("dryRun", ArgType::flag)};
constexpr Param k_check_project_data[] = {state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_check_migration_needed[] = {state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_migrate_project[] = {state("brokerState", StateKind::BrokerState)};
constexpr Param k_repair_project_data[] = {state("brokerState", StateKind::BrokerState)};
// json_value leaves the shape open, so an array passes the row and is turned away by
// background_run_aggregation itself. Both states have to be registered for the call to get that
// far, although that function looks at the payload alone.
constexpr Param k_background_run_aggregation[] = {
    arg("payload", ArgType::json_value), state("extensionRunner", StateKind::ExtensionRunner),
    state("wrManager", StateKind::WritingRhythmManager)};
constexpr Param k_get_flow_logs[] = {state("logManager", StateKind::LogManager)};
constexpr Param k_get_fsm_definition[] = {arg("fsmId", ArgType::text),
                                          state("manager", StateKind::FsmManager)};
constexpr Param k_get_fsm_state[] = {arg("fsmId", ArgType::text),
                                     state("manager", StateKind::FsmManager)};
constexpr Param k_get_fsm_telemetry[] = {arg("fsmId", ArgType::text),
                                         state("manager", StateKind::FsmManager)};
// Has no arguments but four states. The dispatcher checks the states before the handler runs, so a
// single unregistered one rejects the whole snapshot rather than leaving a gap in it.
constexpr Param k_get_runtime_snapshot[] = {
    state("fsmManager", StateKind::FsmManager),
    state("extensionRunner", StateKind::ExtensionRunner),
    state("extensionRegistry", StateKind::ExtensionRegistry),
    state("logManager", StateKind::LogManager)};
constexpr Param k_get_system_definition[] = {
    state("fsmManager", StateKind::FsmManager),
    state("extensionRegistry", StateKind::ExtensionRegistry)};
// source may be left out, while fsmId and event may not. Both are plain text to the row, so an
// unknown machine or event is not caught by the type check.
constexpr Param k_send_fsm_event[] = {arg("fsmId", ArgType::text), arg("event", ArgType::text),
                                      arg("source", ArgType::optional_text),
                                      state("manager", StateKind::FsmManager)};
constexpr Param k_add_to_recent[] = {arg("name", ArgType::text), arg("path", ArgType::text),
                                     state("state", StateKind::RecentProjectsState)};
// Beginning the exit needs three managers, while the two commands after it need only the
// LifecycleManager. Those two can thus still be called where no FsmManager or ExtensionRunner is
// registered.
constexpr Param k_cmd_begin_app_exit[] = {state("manager", StateKind::FsmManager),
                                          state("runner", StateKind::ExtensionRunner),
                                          state("lifecycle", StateKind::LifecycleManager)};
constexpr Param k_cmd_final_shutdown[] = {state("lifecycle", StateKind::LifecycleManager)};
constexpr Param k_cmd_force_exit[] = {state("lifecycle", StateKind::LifecycleManager)};
// With no state in the list and an optional locale, this command can be called with no arguments
// and before any shared state is registered.
constexpr Param k_get_editor_action_catalog[] = {arg("locale", ArgType::optional_text)};
constexpr Param k_get_recent_projects[] = {state("state", StateKind::RecentProjectsState)};
// number is wider than the integer types used elsewhere in these lists, so the width is not tied
// to a whole number of a fixed size.
constexpr Param k_save_sidebar_width[] = {arg("width", ArgType::number)};
// The only list that asks for LangState.
constexpr Param k_update_menu_labels[] = {arg("lang", ArgType::text),
                                          state("state", StateKind::LangState)};
constexpr Param k_update_recent_node[] = {arg("path", ArgType::text), arg("nodeId", ArgType::text),
                                          state("state", StateKind::RecentProjectsState)};
// u32 admits 0 to 4294967295, so a negative count is refused before the handler runs. Zero is
// inside that range: the row does not stop a charsPerLine or linesPerPage of 0, and code that
// divides by them has to deal with it.
constexpr Param k_calculate_pages[] = {arg("charCount", ArgType::u32),
                                       arg("charsPerLine", ArgType::u32),
                                       arg("linesPerPage", ArgType::u32)};
constexpr Param k_greet[] = {arg("name", ArgType::text)};
// parentId and bindId are optional here, so their absence reaches the handler, which can choose a
// default or its own error text; parent_or_root and require_bind_id take optionals of this kind.
// The key "assetIdArg" keeps its suffix and has to be sent exactly so.
constexpr Param k_cmd_add_node[] = {arg("title", ArgType::text),
                                    arg("nodeType", ArgType::text),
                                    arg("parentId", ArgType::optional_text),
                                    arg("bindId", ArgType::optional_text),
                                    arg("assetIdArg", ArgType::optional_text),
                                    state("manager", StateKind::FsmManager),
                                    state("brokerState", StateKind::BrokerState)};
// There is no path argument; the project to close can only come from the shared states.
constexpr Param k_cmd_close_project[] = {state("state", StateKind::ActiveProjectPath),
                                         state("brokerState", StateKind::BrokerState)};
// The only list that asks for AppIoLocks. Creating a project also takes the FsmManager, which
// cmd_create_sampleproject and cmd_open_project do without.
constexpr Param k_cmd_create_project[] = {arg("path", ArgType::text),
                                          arg("name", ArgType::text),
                                          state("manager", StateKind::FsmManager),
                                          state("state", StateKind::ActiveProjectPath),
                                          state("brokerState", StateKind::BrokerState),
                                          state("ioLocks", StateKind::AppIoLocks)};
constexpr Param k_cmd_create_sampleproject[] = {arg("path", ArgType::text),
                                                state("state", StateKind::ActiveProjectPath),
                                                state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_delete_bind_file[] = {arg("bindId", ArgType::text),
                                            state("brokerState", StateKind::BrokerState)};
// Starts from a node and looks for its bind, so the bind id is the answer and not an argument.
// cmd_load_bind goes the other way and must be given the id.
constexpr Param k_cmd_find_bind_containing_node[] = {arg("nodeId", ArgType::text),
                                                     state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_get_initial_node_id[] = {state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_list_binds[] = {state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_load_bind[] = {arg("bindId", ArgType::text),
                                     state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_load_config_file[] = {arg("name", ArgType::text),
                                            state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_load_convert_settings[] = {state("brokerState", StateKind::BrokerState)};
// Names the node by relPath, as the commands that save and remove its file do. Renaming and
// probing take nodeId instead, and the two keys are not interchangeable.
constexpr Param k_cmd_load_node_content[] = {arg("relPath", ArgType::text),
                                             state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_load_project_metadata_query[] = {
    state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_load_ui_state[] = {state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_open_project[] = {arg("path", ArgType::text),
                                        state("state", StateKind::ActiveProjectPath),
                                        state("brokerState", StateKind::BrokerState)};
// expectedContentJson is declared as text, not as json_value, so the row does not look at whether
// it holds valid JSON. The list asks for the active project path and not for the broker.
constexpr Param k_cmd_probe_node_disk[] = {
    arg("nodeId", ArgType::text), arg("expectedContentJson", ArgType::optional_text),
    state("manager", StateKind::FsmManager), state("activePath", StateKind::ActiveProjectPath)};
// Both recovery commands work from the active project path alone. Neither takes a project
// argument, so a page cannot point them at another folder.
constexpr Param k_cmd_list_recovery_copies[] = {state("state", StateKind::ActiveProjectPath)};
// The id is checked only for being text. Whether a copy with that id exists is left to the
// handler.
constexpr Param k_cmd_discard_recovery_copy[] = {arg("id", ArgType::text),
                                                 state("state", StateKind::ActiveProjectPath)};
constexpr Param k_cmd_remove_node_file[] = {arg("relPath", ArgType::text),
                                            state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_rename_node[] = {arg("nodeId", ArgType::text), arg("newTitle", ArgType::text),
                                       state("manager", StateKind::FsmManager),
                                       state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_rename_project[] = {arg("newName", ArgType::text),
                                          state("manager", StateKind::FsmManager),
                                          state("brokerState", StateKind::BrokerState)};
// overId and newParentId may each be absent, and the row does not demand that one of them is
// given. activeId and bindId are required. As with "assetIdArg", the suffix in "isMovingDownArg"
// is part of the key.
constexpr Param k_cmd_reorder_nodes[] = {arg("activeId", ArgType::text),
                                         arg("overId", ArgType::optional_text),
                                         arg("newParentId", ArgType::optional_text),
                                         arg("bindId", ArgType::text),
                                         arg("isMovingDownArg", ArgType::optional_flag),
                                         state("manager", StateKind::FsmManager),
                                         state("brokerState", StateKind::BrokerState)};
// The whole bind record is read once as part of the row's check, so a malformed record is refused
// before the handler or the broker sees it.
constexpr Param k_cmd_save_bind[] = {arg("bind", kProjectBindType),
                                     state("manager", StateKind::FsmManager),
                                     state("brokerState", StateKind::BrokerState)};
// data may be JSON of any shape, so a config file can change its layout without a change here. The
// price is that no field in it is checked by the row.
constexpr Param k_cmd_save_config_file[] = {arg("name", ArgType::text),
                                            arg("data", ArgType::json_value),
                                            state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_save_convert_settings[] = {arg("data", ArgType::json_value),
                                                 state("brokerState", StateKind::BrokerState)};
// content is free JSON, while version and base are optional texts that a caller may omit
// separately. The row sets no rule between the two, so the handler has to cope with either one
// alone.
constexpr Param k_cmd_save_node_content[] = {
    arg("relPath", ArgType::text),           arg("content", ArgType::json_value),
    arg("version", ArgType::optional_text),  arg("base", ArgType::optional_text),
    state("manager", StateKind::FsmManager), state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_save_ui_state[] = {arg("data", ArgType::json_value),
                                         state("brokerState", StateKind::BrokerState)};
// The state is called "projectState" here and "state" in other lists, yet it is the same
// ActiveProjectPath. The search commands do not list the broker.
constexpr Param k_cmd_search_project[] = {arg("query", ArgType::text),
                                          state("projectState", StateKind::ActiveProjectPath)};
// detailed and counted are required lists, so a page that wants neither sends empty lists instead
// of leaving them out. ticket is optional, but it is the one thing cmd_stop_search_count accepts,
// so a call made without it leaves the page nothing to pass there.
constexpr Param k_cmd_search_project_summary[] = {
    arg("query", ArgType::text), arg("detailed", ArgType::text_list),
    arg("counted", ArgType::text_list), arg("ticket", ArgType::optional_text),
    state("projectState", StateKind::ActiveProjectPath)};
constexpr Param k_cmd_stop_search_count[] = {arg("ticket", ArgType::text)};
// nodeIds narrows the search to named nodes. An empty list is still a list and passes the type
// check, so its meaning is settled in the handler.
constexpr Param k_cmd_search_project_nodes[] = {
    arg("query", ArgType::text), arg("nodeIds", ArgType::text_list),
    state("projectState", StateKind::ActiveProjectPath)};
// bindId is optional, so a call that names no bind is valid and reaches the handler as an empty
// optional. This is the only list that asks for ActiveBindId.
constexpr Param k_cmd_set_active_bind_id[] = {arg("bindId", ArgType::optional_text),
                                              state("state", StateKind::ActiveBindId)};
constexpr Param k_get_startup_arg[] = {state("state", StateKind::StartupPendingPath)};
// Takes no list of resources: what counts as unused has to be worked out from the project's own
// data, not from what the page believes.
constexpr Param k_cmd_cleanup_unused_resources[] = {state("manager", StateKind::FsmManager),
                                                    state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_delete_asset[] = {arg("assetId", ArgType::text),
                                        state("manager", StateKind::FsmManager),
                                        state("brokerState", StateKind::BrokerState)};
constexpr Param k_cmd_empty_trash[] = {state("manager", StateKind::FsmManager),
                                       state("brokerState", StateKind::BrokerState)};
// An omitted removeOriginal arrives as an empty optional, not as false. The handler picks the
// default, in the way cmd_asset_file_to_open does with value_or(false) for its folder flag.
constexpr Param k_cmd_externalize_asset[] = {
    state("brokerState", StateKind::BrokerState), arg("assetId", ArgType::text),
    arg("targetPath", ArgType::text), arg("removeOriginal", ArgType::optional_flag)};
// The arguments are bundled in one record under "request", so the page has to send a nested
// object. A new field goes into GetAssetDataRequest and leaves this list as it is.
constexpr Param k_cmd_get_asset_data[] = {state("brokerState", StateKind::BrokerState),
                                          arg("request", kGetAssetDataRequestType)};
constexpr Param k_cmd_internalize_asset[] = {state("brokerState", StateKind::BrokerState),
                                             arg("assetId", ArgType::text)};
constexpr Param k_cmd_load_assets[] = {state("brokerState", StateKind::BrokerState)};
// Here the page sends the asset's path and source itself, next to the id. cmd_asset_file_to_open
// takes only the id and reads both from the stored record.
constexpr Param k_cmd_prepare_temp_image[] = {
    state("brokerState", StateKind::BrokerState), arg("projectPath", ArgType::optional_text),
    arg("assetId", ArgType::text), arg("assetPath", ArgType::text), arg("source", ArgType::text)};
// The page can name an asset but not a path, and folder matches the optional flag that the command
// reads. The project folder is a separate parameter of the function, so it is not among the
// arguments either.
constexpr Param k_cmd_asset_file_to_open[] = {
    state("brokerState", StateKind::BrokerState), state("lockState", StateKind::ProjectLockManager),
    arg("assetId", ArgType::text), arg("folder", ArgType::optional_flag)};
constexpr Param k_cmd_reconnect_asset[] = {
    state("brokerState", StateKind::BrokerState), arg("assetId", ArgType::text),
    arg("input", ArgType::text), arg("removePreviousResource", ArgType::optional_flag)};
// assetType is required and plain text, so an unknown type gets past the row. Only the title may
// be left out.
constexpr Param k_cmd_register_asset[] = {
    state("brokerState", StateKind::BrokerState), arg("input", ArgType::text),
    arg("assetType", ArgType::text), arg("title", ArgType::optional_text)};
constexpr Param k_cmd_rename_asset[] = {state("brokerState", StateKind::BrokerState),
                                        arg("assetId", ArgType::text),
                                        arg("newTitle", ArgType::text)};
constexpr Param k_cmd_save_asset[] = {arg("asset", kAssetMetadataType),
                                      state("manager", StateKind::FsmManager),
                                      state("brokerState", StateKind::BrokerState)};
// Takes many records at once, keyed by asset id, where cmd_save_asset takes a single one. Both go
// through the AssetMetadata reader before a handler runs.
constexpr Param k_cmd_save_assets[] = {arg("assets", kAssetMetadataMapType),
                                       state("manager", StateKind::FsmManager),
                                       state("brokerState", StateKind::BrokerState)};
// JSON has no binary type, so the image travels as a list of bytes. The extension comes as a
// separate text, and the row does not compare it with the bytes.
constexpr Param k_cmd_save_image_binary[] = {state("brokerState", StateKind::BrokerState),
                                             arg("data", ArgType::byte_list),
                                             arg("extension", ArgType::text)};
constexpr Param k_cmd_scan_project_consistency[] = {state("brokerState", StateKind::BrokerState)};
// debugTempId is a required text despite its name, so a page that leaves it out has its flush
// refused. The two key commands below require it as well.
constexpr Param k_wr_flush[] = {arg("projectId", ArgType::text), arg("debugTempId", ArgType::text),
                                state("state", StateKind::WritingRhythmManager)};
// Both ends are signed and the row does not compare them, so a range whose end lies before its
// start passes the type check.
constexpr Param k_wr_get_history[] = {arg("projectId", ArgType::text), arg("startTs", ArgType::i64),
                                      arg("endTs", ArgType::i64),
                                      state("state", StateKind::WritingRhythmManager)};
constexpr Param k_wr_get_status[] = {state("state", StateKind::WritingRhythmManager)};
constexpr Param k_wr_init_project[] = {arg("projectId", ArgType::text),
                                       state("state", StateKind::WritingRhythmManager)};
// ms is unsigned and timestamp is signed: -1 is refused for the first and accepted for the second.
constexpr Param k_wr_push_event[] = {arg("projectId", ArgType::text), arg("ms", ArgType::u64),
                                     arg("timestamp", ArgType::i64),
                                     state("state", StateKind::WritingRhythmManager)};
// count is a signed 32-bit integer, so zero and negative counts pass the row and are the handler's
// to judge. This command and wr_push_keys are the two "wr_" commands that also need the
// FsmManager.
constexpr Param k_wr_push_key[] = {
    arg("projectId", ArgType::text), arg("count", ArgType::i32), arg("debugTempId", ArgType::text),
    state("state", StateKind::WritingRhythmManager), state("fsmManager", StateKind::FsmManager)};
// Sends one number for each key instead of a bare count, so three keys arrive as a list of three
// values. Each must fit 0 to 4294967295; a negative age is refused.
constexpr Param k_wr_push_keys[] = {
    arg("projectId", ArgType::text), arg("agesMs", ArgType::u32_list),
    arg("debugTempId", ArgType::text), state("state", StateKind::WritingRhythmManager),
    state("fsmManager", StateKind::FsmManager)};
constexpr Param k_wr_reset[] = {state("state", StateKind::WritingRhythmManager)};
// The session is named by its number alone, with no projectId. cmd_close_project and this command
// are unrelated as far as their states go: this one needs only the WritingRhythmManager.
constexpr Param k_close_wr_session[] = {arg("sessionId", ArgType::i64), arg("endTs", ArgType::i64),
                                        arg("focusSecs", ArgType::i32),
                                        state("state", StateKind::WritingRhythmManager)};
// Works on a whole project and takes no end time, whereas close_wr_session must be told when its
// one session ended.
constexpr Param k_close_unclosed_wr_sessions[] = {arg("projectId", ArgType::text),
                                                  state("state", StateKind::WritingRhythmManager)};
constexpr Param k_get_wr_achievements_summary[] = {arg("projectId", ArgType::text),
                                                   state("state", StateKind::WritingRhythmManager)};
constexpr Param k_get_wr_aggregate_stats[] = {arg("projectId", ArgType::text),
                                              state("state", StateKind::WritingRhythmManager)};
// Milliseconds outgrow a signed 32-bit integer at 2147483647, which is about 24.9 days, so the
// bounds have to be i64. The same pair of keys is used by the export and o1 statistics.
constexpr Param k_get_wr_daily_stats[] = {arg("projectId", ArgType::text),
                                          arg("fromMs", ArgType::i64), arg("toMs", ArgType::i64),
                                          state("state", StateKind::WritingRhythmManager)};
constexpr Param k_get_wr_export_stats[] = {arg("projectId", ArgType::text),
                                           arg("fromMs", ArgType::i64), arg("toMs", ArgType::i64),
                                           state("state", StateKind::WritingRhythmManager)};
// Only the start of the day is sent. The end is left to the handler, so a page cannot ask for a
// longer or shorter span; the minute statistics do the same with the start of an hour.
constexpr Param k_get_wr_hourly_stats[] = {arg("projectId", ArgType::text),
                                           arg("dayStartMs", ArgType::i64),
                                           state("state", StateKind::WritingRhythmManager)};
constexpr Param k_get_wr_minute_stats[] = {arg("projectId", ArgType::text),
                                           arg("hourStartMs", ArgType::i64),
                                           state("state", StateKind::WritingRhythmManager)};
// step is text, not a number, and may be omitted. An unknown step is therefore not a type error
// and has to be answered by the handler.
constexpr Param k_get_wr_o1_stats[] = {
    arg("projectId", ArgType::text), arg("fromMs", ArgType::i64), arg("toMs", ArgType::i64),
    arg("step", ArgType::optional_text), state("state", StateKind::WritingRhythmManager)};
constexpr Param k_open_wr_session[] = {arg("projectId", ArgType::text),
                                       arg("startTs", ArgType::i64),
                                       state("state", StateKind::WritingRhythmManager)};
constexpr Param k_recalculate_achievements[] = {arg("projectId", ArgType::text),
                                                state("state", StateKind::WritingRhythmManager)};
// No state is needed, so a file can be analyzed with no project open. The path is only known to be
// text at this point.
constexpr Param k_analyze_txt_file[] = {arg("filePath", ArgType::text)};
// Uses the layout keys of calculate_pages, but takes a node's relPath in place of charCount and
// needs the broker. A layout of zero passes the type check here too.
constexpr Param k_calculate_node_pages[] = {
    arg("relPath", ArgType::text), arg("charsPerLine", ArgType::u32),
    arg("linesPerPage", ArgType::u32), state("brokerState", StateKind::BrokerState)};
// format and target are plain texts, so an unsupported one is not caught by the row. targetBindId
// is required, while planId may be absent. The options are read as a full ExportOptions record
// before the handler starts.
constexpr Param k_cmd_run_export[] = {state("brokerState", StateKind::BrokerState),
                                      arg("format", ArgType::text),
                                      arg("target", ArgType::text),
                                      arg("targetBindId", ArgType::text),
                                      arg("includeExportStates", ArgType::text_list),
                                      arg("planId", ArgType::optional_text),
                                      arg("options", kExportOptionsType)};
// One list serves two commands, the question whether an export folder is approved and the approval
// itself. A change here changes both, which keeps them asking about the same pair of values.
constexpr Param k_export_folder[] = {arg("projectPath", ArgType::text),
                                     arg("folder", ArgType::text)};
constexpr Param k_import_txt_file[] = {arg("projectPath", ArgType::text),
                                       arg("filePath", ArgType::text)};
constexpr Param k_parse_ruby_text_segments[] = {arg("content", ArgType::text)};

// A row holds the name, the mode, the parameter list, a flag and a number from 1 to 12 by which
// the rows are grouped. An empty {} stands for a command with neither arguments nor states. Names
// must stay unique, because find_command stops at the first match and would never reach a second
// row of the same name.
constexpr CommandSpec kTable[] = {
    {"cmd_get_error_codes", Mode::sync, {}, false, 1},
    {"cmd_show_error_dialog", Mode::sync, k_cmd_show_error_dialog, true, 1},
    {"get_log_info", Mode::async, {}, true, 1},
    {"log_batch", Mode::async, k_log_batch, false, 1},
    {"cmd_get_sample_project_path", Mode::sync, {}, false, 2},
    {"cmd_lock_project", Mode::sync, k_cmd_lock_project, false, 2},
    {"cmd_unlock_project", Mode::sync, k_cmd_unlock_project, false, 2},
    {"get_feature_registry", Mode::sync, {}, false, 3},
    {"check_node_data", Mode::async, k_check_node_data, false, 4},
    {"check_project_data", Mode::async, k_check_project_data, false, 4},
    {"cmd_check_migration_needed", Mode::async, k_cmd_check_migration_needed, false, 4},
    {"cmd_migrate_project", Mode::async, k_cmd_migrate_project, false, 4},
    {"repair_project_data", Mode::async, k_repair_project_data, false, 4},
    {"background_run_aggregation", Mode::async, k_background_run_aggregation, false, 5},
    {"get_flow_logs", Mode::async, k_get_flow_logs, false, 5},
    {"get_fsm_definition", Mode::async, k_get_fsm_definition, false, 5},
    {"get_fsm_state", Mode::async, k_get_fsm_state, false, 5},
    {"get_fsm_telemetry", Mode::async, k_get_fsm_telemetry, false, 5},
    {"get_runtime_snapshot", Mode::async, k_get_runtime_snapshot, false, 5},
    {"get_system_definition", Mode::async, k_get_system_definition, true, 5},
    {"send_fsm_event", Mode::async, k_send_fsm_event, false, 5},
    {"add_to_recent", Mode::sync, k_add_to_recent, true, 6},
    {"cmd_begin_app_exit", Mode::async, k_cmd_begin_app_exit, true, 6},
    {"cmd_final_shutdown", Mode::async, k_cmd_final_shutdown, true, 6},
    {"cmd_force_exit", Mode::async, k_cmd_force_exit, true, 6},
    {"get_editor_action_catalog", Mode::sync, k_get_editor_action_catalog, false, 6},
    {"get_recent_projects", Mode::sync, k_get_recent_projects, false, 6},
    {"save_sidebar_width", Mode::sync, k_save_sidebar_width, true, 6},
    {"update_menu_labels", Mode::sync, k_update_menu_labels, true, 6},
    {"update_recent_node", Mode::sync, k_update_recent_node, true, 6},
    {"calculate_pages", Mode::sync, k_calculate_pages, false, 7},
    {"cmd_get_supported_format_version", Mode::sync, {}, false, 7},
    {"get_legal_data", Mode::sync, {}, false, 7},
    {"get_startup_timestamps", Mode::sync, {}, false, 7},
    {"greet", Mode::sync, k_greet, false, 7},
    {"cmd_add_node", Mode::async, k_cmd_add_node, false, 8},
    {"cmd_close_project", Mode::async, k_cmd_close_project, false, 8},
    {"cmd_create_project", Mode::async, k_cmd_create_project, false, 8},
    {"cmd_create_sampleproject", Mode::async, k_cmd_create_sampleproject, false, 8},
    {"cmd_delete_bind_file", Mode::async, k_cmd_delete_bind_file, false, 8},
    {"cmd_find_bind_containing_node", Mode::async, k_cmd_find_bind_containing_node, false, 8},
    {"cmd_get_initial_node_id", Mode::async, k_cmd_get_initial_node_id, false, 8},
    {"cmd_list_binds", Mode::async, k_cmd_list_binds, false, 8},
    {"cmd_load_bind", Mode::async, k_cmd_load_bind, false, 8},
    {"cmd_load_config_file", Mode::async, k_cmd_load_config_file, false, 8},
    {"cmd_load_convert_settings", Mode::async, k_cmd_load_convert_settings, false, 8},
    {"cmd_load_node_content", Mode::async, k_cmd_load_node_content, false, 8},
    {"cmd_load_project_metadata_query", Mode::async, k_cmd_load_project_metadata_query, false, 8},
    {"cmd_load_ui_state", Mode::async, k_cmd_load_ui_state, false, 8},
    {"cmd_open_project", Mode::async, k_cmd_open_project, false, 8},
    {"cmd_probe_node_disk", Mode::async, k_cmd_probe_node_disk, false, 8},
    {"cmd_remove_node_file", Mode::async, k_cmd_remove_node_file, false, 8},
    {"cmd_list_recovery_copies", Mode::async, k_cmd_list_recovery_copies, false, 8},
    {"cmd_discard_recovery_copy", Mode::async, k_cmd_discard_recovery_copy, false, 8},
    {"cmd_rename_node", Mode::async, k_cmd_rename_node, false, 8},
    {"cmd_rename_project", Mode::async, k_cmd_rename_project, false, 8},
    {"cmd_reorder_nodes", Mode::async, k_cmd_reorder_nodes, false, 8},
    {"cmd_save_bind", Mode::async, k_cmd_save_bind, false, 8},
    {"cmd_save_config_file", Mode::async, k_cmd_save_config_file, false, 8},
    {"cmd_save_convert_settings", Mode::async, k_cmd_save_convert_settings, false, 8},
    {"cmd_save_node_content", Mode::async, k_cmd_save_node_content, true, 8},
    {"cmd_save_ui_state", Mode::async, k_cmd_save_ui_state, false, 8},
    {"cmd_search_project", Mode::async, k_cmd_search_project, false, 8},
    {"cmd_search_project_summary", Mode::async, k_cmd_search_project_summary, false, 8},
    {"cmd_search_project_nodes", Mode::async, k_cmd_search_project_nodes, false, 8},
    {"cmd_stop_search_count", Mode::sync, k_cmd_stop_search_count, false, 8},
    {"cmd_set_active_bind_id", Mode::sync, k_cmd_set_active_bind_id, false, 8},
    {"get_startup_arg", Mode::sync, k_get_startup_arg, false, 8},
    {"cmd_asset_file_to_open", Mode::async, k_cmd_asset_file_to_open, false, 9},
    {"cmd_cleanup_unused_resources", Mode::async, k_cmd_cleanup_unused_resources, false, 9},
    {"cmd_delete_asset", Mode::async, k_cmd_delete_asset, false, 9},
    {"cmd_empty_trash", Mode::async, k_cmd_empty_trash, false, 9},
    {"cmd_externalize_asset", Mode::async, k_cmd_externalize_asset, false, 9},
    {"cmd_get_asset_data", Mode::async, k_cmd_get_asset_data, false, 9},
    {"cmd_internalize_asset", Mode::async, k_cmd_internalize_asset, false, 9},
    {"cmd_load_assets", Mode::async, k_cmd_load_assets, false, 9},
    {"cmd_prepare_temp_image", Mode::async, k_cmd_prepare_temp_image, false, 9},
    {"cmd_reconnect_asset", Mode::async, k_cmd_reconnect_asset, false, 9},
    {"cmd_register_asset", Mode::async, k_cmd_register_asset, false, 9},
    {"cmd_rename_asset", Mode::async, k_cmd_rename_asset, false, 9},
    {"cmd_save_asset", Mode::async, k_cmd_save_asset, false, 9},
    {"cmd_save_assets", Mode::async, k_cmd_save_assets, false, 9},
    {"cmd_save_image_binary", Mode::async, k_cmd_save_image_binary, false, 9},
    {"cmd_scan_project_consistency", Mode::async, k_cmd_scan_project_consistency, false, 9},
    {"get_asset_capability_catalog", Mode::sync, {}, false, 9},
    {"wr_flush", Mode::async, k_wr_flush, false, 10},
    {"wr_get_history", Mode::async, k_wr_get_history, false, 10},
    {"wr_get_status", Mode::sync, k_wr_get_status, false, 10},
    {"wr_init_project", Mode::async, k_wr_init_project, false, 10},
    {"wr_push_event", Mode::async, k_wr_push_event, false, 10},
    {"wr_push_key", Mode::async, k_wr_push_key, true, 10},
    {"wr_push_keys", Mode::async, k_wr_push_keys, true, 10},
    {"wr_reset", Mode::sync, k_wr_reset, false, 10},
    {"close_wr_session", Mode::async, k_close_wr_session, false, 11},
    {"close_unclosed_wr_sessions", Mode::async, k_close_unclosed_wr_sessions, false, 11},
    {"get_wr_achievements_summary", Mode::async, k_get_wr_achievements_summary, false, 11},
    {"get_wr_aggregate_stats", Mode::async, k_get_wr_aggregate_stats, false, 11},
    {"get_wr_daily_stats", Mode::async, k_get_wr_daily_stats, false, 11},
    {"get_wr_export_stats", Mode::async, k_get_wr_export_stats, false, 11},
    {"get_wr_hourly_stats", Mode::async, k_get_wr_hourly_stats, false, 11},
    {"get_wr_minute_stats", Mode::async, k_get_wr_minute_stats, false, 11},
    {"get_wr_o1_stats", Mode::async, k_get_wr_o1_stats, false, 11},
    {"open_wr_session", Mode::async, k_open_wr_session, false, 11},
    {"recalculate_achievements", Mode::async, k_recalculate_achievements, false, 11},
    {"analyze_txt_file", Mode::sync, k_analyze_txt_file, false, 12},
    {"calculate_node_pages", Mode::async, k_calculate_node_pages, false, 12},
    {"cmd_get_supported_export_formats", Mode::sync, {}, false, 12},
    {"cmd_run_export", Mode::async, k_cmd_run_export, true, 12},
    {"cmd_is_export_folder_approved", Mode::sync, k_export_folder, false, 12},
    {"cmd_approve_export_folder", Mode::sync, k_export_folder, false, 12},
    {"import_txt_file", Mode::sync, k_import_txt_file, false, 12},
    {"parse_ruby_text_segments", Mode::sync, k_parse_ruby_text_segments, false, 12},
};
// Stops the build when a row is added or lost without this number being changed too. The twelve
// groups hold 4, 3, 1, 5, 8, 9, 5, 33, 17, 8, 11 and 8 rows, which makes 112.
static_assert(std::size(kTable) == 112);

}  // namespace

// The span views the table itself, so callers may keep it and the rows' addresses.
std::span<const CommandSpec> command_table() noexcept { return kTable; }

// Compares names exactly, case included, from the top down: "greet" is found at the 35th row,
// "Greet" gives nullptr after all 112. Callers must test for nullptr, since the name may come from
// a page.
const CommandSpec* find_command(std::string_view name) noexcept {
  for (const auto& row : kTable) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Gives the wording for an argument type as a view of a literal, so the result can be kept without
// copying.
std::string_view arg_type_word(ArgType type) noexcept {
  switch (type) {
    case ArgType::text:
      return "text";
    case ArgType::optional_text:
      return "optional text";
    case ArgType::flag:
      return "flag";
    case ArgType::optional_flag:
      return "optional flag";
    case ArgType::u32:
      return "32-bit unsigned integer";
    case ArgType::i32:
      return "32-bit signed integer";
    case ArgType::i64:
      return "64-bit signed integer";
    case ArgType::u64:
      return "64-bit unsigned integer";
    case ArgType::number:
      return "number";
    case ArgType::text_list:
      return "list of texts";
    case ArgType::byte_list:
      return "byte list";
    case ArgType::u32_list:
      return "list of 32-bit unsigned integers";
    case ArgType::json_value:
      return "JSON value";
    // The word for a named type says nothing about which type it is. The useful label, such as
    // "ExportOptions", is in the argument's NamedType.
    case ArgType::named:
      return "named";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so a
  // compiler that warns about unhandled enumerators can point out a new one.
  return "";
}

// Uses the enumerator's number as an index, so the names must stand in the order of StateKind; a
// swap would compile and give wrong names. Too many names fail to compile, but too few leave empty
// texts at the end.
std::string_view state_kind_name(StateKind kind) noexcept {
  static constexpr std::array<std::string_view, kStateKindCount> names = {
      "BrokerState",         "FsmManager",        "WritingRhythmManager", "LogManager",
      "ExtensionRunner",     "ExtensionRegistry", "LifecycleManager",     "ProjectLockManager",
      "AppIoLocks",          "ActiveProjectPath", "ActiveBindId",         "StartupPendingPath",
      "RecentProjectsState", "LangState"};
  const auto i = static_cast<std::size_t>(kind);
  // An out-of-range kind gives an empty view instead of reading past the array. With the 14 names
  // above, 0 is "BrokerState", 13 is "LangState", and a negative value becomes a huge unsigned
  // index that fails the test.
  return i < names.size() ? names[i] : std::string_view{};
}

}  // namespace vp::commands
