/*
 * Runs the commands through a real dispatcher, by name and with JSON arguments, and compares the
 * replies down to their exact text. The fixture binds and registers just as the program does, but
 * starts with an empty state registry, a temporary folder of its own and dialogs that only record;
 * a test that needs a lock manager or an active project puts one into the registry first. The
 * tests cover which commands have handlers, the fixed replies, page counting, the legal texts, the
 * start-up times, the error dialog and the protection of the sample folder.
 */
#include "commands/app/register_commands.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/json_writer.hpp"
#include "base/paths.hpp"
#include "base/testing/temp_dir.hpp"
#include "commands/app/layer_commands.hpp"
#include "lifecycle/shared_states.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock_manager.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task_pool.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Keeps each message as "title|text", so that one string comparison checks both parts; the kind of
// dialog is not recorded.
class RecordingDialogs final : public logging::DialogService {
 public:
  void show_message(std::string title, std::string text, logging::MessageDialogKind) override {
    shown.push_back(title + "|" + text);
  }
  std::vector<std::string> shown;
};

// Members are built in the order they are declared: the dispatcher takes the registry and the
// pool, so both must stand above it. Destruction runs the other way round, so the temporary folder
// goes last, after the pool and everything that might still use it.
struct Commands {
  TempDir temp{"vp_commands"};
  std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
  runtime::TaskPool pool{2};
  Dispatcher dispatcher{states, pool};
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();

  Commands() {
    bind_landed_states(dispatcher);
    // The folder function captures `this`, so the fixture must stay where it was built for as long
    // as commands run. Each sample or temporary path then falls inside the test's own folder and
    // not in the system's.
    auto ok =
        register_landed_commands(dispatcher, [this] { return Result<fs::path>(temp.path()); });
    EXPECT_TRUE(ok) << ok.error();
  }

  // Sends one command and blocks until its reply arrives, which turns the dispatcher's callback
  // into a plain return value. A refused command is a normal result here: the error comes back
  // inside the reply for the test to inspect.
  CommandReply call(std::string name, Json args = Json::object()) {
    auto channel = runtime::OneShot<CommandReply>::make();
    // Held by a shared pointer so that the callback below can be copied, which a captured sender
    // that can only be moved would prevent.
    auto sender = std::make_shared<runtime::OneShotSender<CommandReply>>(std::move(channel.sender));
    AppHandle app{.window_label = "main", .events = nullptr, .dialogs = dialogs};
    EXPECT_TRUE(dispatcher.handle({std::move(name), std::move(args)}, app,
                                  [sender](CommandReply r) { sender->send(std::move(r)); }));
    auto got = channel.receiver.recv();
    // If the channel ends without a value, the test gets an error reply with this text to compare
    // and does not read an empty result.
    return got ? *got : CommandReply(std::unexpected(std::string("no reply")));
  }
  // Folds success and failure into one string: a reply becomes its compact JSON, an error becomes
  // "rejected: " and its message, so a failed comparison shows the reason at once.
  std::string compact(std::string name, Json args = Json::object()) {
    auto reply = call(std::move(name), std::move(args));
    return reply ? json::to_compact(*reply) : "rejected: " + reply.error();
  }
};

// Walks the whole command table and holds it against the list below. Whoever adds a handler for a
// row must add its name here too, or the comparison fails for that row.
TEST(LandedCommands, EveryLandedRowHasItsHandlerAndTheRestSayNotAvailable) {
  Commands c;
  const std::set<std::string_view> landed = {"cmd_get_error_codes",
                                             "cmd_show_error_dialog",
                                             "get_log_info",
                                             "log_batch",
                                             "cmd_get_sample_project_path",
                                             "cmd_lock_project",
                                             "cmd_unlock_project",
                                             "get_feature_registry",
                                             "check_node_data",
                                             "check_project_data",
                                             "cmd_check_migration_needed",
                                             "cmd_migrate_project",
                                             "repair_project_data",
                                             "get_flow_logs",
                                             "get_fsm_definition",
                                             "get_fsm_state",
                                             "get_fsm_telemetry",
                                             "get_runtime_snapshot",
                                             "get_system_definition",
                                             "send_fsm_event",
                                             "get_asset_capability_catalog",
                                             "cmd_load_assets",
                                             "cmd_save_asset",
                                             "cmd_save_assets",
                                             "cmd_delete_asset",
                                             "cmd_rename_asset",
                                             "cmd_register_asset",
                                             "cmd_reconnect_asset",
                                             "cmd_externalize_asset",
                                             "cmd_internalize_asset",
                                             "cmd_save_image_binary",
                                             "cmd_scan_project_consistency",
                                             "cmd_cleanup_unused_resources",
                                             "cmd_empty_trash",
                                             "cmd_get_asset_data",
                                             "cmd_prepare_temp_image",
                                             "cmd_asset_file_to_open",
                                             "cmd_get_supported_export_formats",
                                             "cmd_run_export",
                                             "cmd_is_export_folder_approved",
                                             "cmd_approve_export_folder",
                                             "calculate_node_pages",
                                             "calculate_pages",
                                             "get_legal_data",
                                             "get_startup_timestamps",
                                             "greet",
                                             "cmd_open_project",
                                             "cmd_create_project",
                                             "cmd_close_project",
                                             "cmd_rename_project",
                                             "cmd_get_initial_node_id",
                                             "cmd_load_project_metadata_query",
                                             "cmd_set_active_bind_id",
                                             "get_startup_arg",
                                             "cmd_load_node_content",
                                             "cmd_save_node_content",
                                             "cmd_remove_node_file",
                                             "cmd_list_recovery_copies",
                                             "cmd_discard_recovery_copy",
                                             "cmd_probe_node_disk",
                                             "cmd_list_binds",
                                             "cmd_load_bind",
                                             "cmd_save_bind",
                                             "cmd_find_bind_containing_node",
                                             "cmd_delete_bind_file",
                                             "cmd_add_node",
                                             "cmd_reorder_nodes",
                                             "cmd_rename_node",
                                             "cmd_load_ui_state",
                                             "cmd_save_ui_state",
                                             "cmd_load_convert_settings",
                                             "cmd_save_convert_settings",
                                             "cmd_load_config_file",
                                             "cmd_save_config_file",
                                             "cmd_search_project",
                                             "cmd_search_project_summary",
                                             "cmd_search_project_nodes",
                                             "cmd_stop_search_count",
                                             "cmd_create_sampleproject",
                                             "wr_push_key",
                                             "wr_push_keys",
                                             "wr_push_event",
                                             "wr_init_project",
                                             "wr_get_history",
                                             "wr_flush",
                                             "wr_reset",
                                             "wr_get_status",
                                             "background_run_aggregation",
                                             "close_wr_session",
                                             "close_unclosed_wr_sessions",
                                             "get_wr_achievements_summary",
                                             "get_wr_aggregate_stats",
                                             "get_wr_daily_stats",
                                             "get_wr_export_stats",
                                             "get_wr_hourly_stats",
                                             "get_wr_minute_stats",
                                             "get_wr_o1_stats",
                                             "open_wr_session",
                                             "recalculate_achievements",
                                             "analyze_txt_file",
                                             "import_txt_file",
                                             "parse_ruby_text_segments"};
  for (const auto& row : command_table()) {
    SCOPED_TRACE(row.name);
    // Checks both directions: a listed row without a handler fails, and so does a row that has a
    // handler but is not listed.
    EXPECT_EQ(c.dispatcher.has_handler(row.name), landed.contains(row.name));
    // Listed commands are not called here, since many need arguments or states. The format version
    // command is passed over as well: its reply is not held to the "not available" text.
    if (landed.contains(row.name) || row.name == kFormatVersionCommand) continue;
    EXPECT_EQ(c.call(std::string(row.name)),
              CommandReply(std::unexpected(command_not_available(row.name))));
  }
  // A landed row whose state the shell has not registered names that state.
  EXPECT_EQ(c.call("get_fsm_state", Json{{"fsmId", "app"}}).error(),
            state_not_registered("manager", "get_fsm_state"));
  // The fixture binds the state kinds but puts no instances into the registry, so the handler is
  // found and the lookup of its state fails. The error is expected even without arguments, so the
  // missing state is reported ahead of them.
  EXPECT_EQ(c.call("check_node_data").error(),
            state_not_registered("brokerState", "check_node_data"));
}

// Whole strings are compared, so the order of the keys, the labels and the order of the entries
// all count as part of the reply.
TEST(LayerCommands, ExactReplies) {
  Commands c;
  EXPECT_EQ(c.compact("cmd_get_error_codes"),
            R"([{"code":1001,"label":"E1001","tag":"ProjectNotFound"},)"
            R"({"code":1002,"label":"E1002","tag":"ProjectAlreadyExists"},)"
            R"({"code":1003,"label":"E1003","tag":"InvalidProjectFormat"},)"
            R"({"code":1004,"label":"E1004","tag":"ProjectLocked"},)"
            R"({"code":2001,"label":"E2001","tag":"FileNotFound"},)"
            R"({"code":2002,"label":"E2002","tag":"PermissionDenied"},)"
            R"({"code":2003,"label":"E2003","tag":"DiskFull"},)"
            R"({"code":2004,"label":"E2004","tag":"IoError"},)"
            R"({"code":9001,"label":"E9001","tag":"InternalError"},)"
            R"({"code":9999,"label":"E9999","tag":"UnknownError"}])");
  // These raw strings need a delimiter of their own: a label such as "Plain Text (.txt)" contains
  // a parenthesis followed by a quote, which would end an undelimited raw string early.
  EXPECT_EQ(c.compact("cmd_get_supported_export_formats"),
            R"j([{"id":"txt","extensions":["txt"],"label":"Plain Text (.txt)"},)j"
            R"j({"id":"aozora","extensions":["txt"],"label":"Aozora Bunko (.txt)"},)j"
            R"j({"id":"rtf","extensions":["rtf"],"label":"Rich Text Format (.rtf)"}])j");
  // The shared tail of an entry. Its two closing braces end first the path operations and then the
  // entry itself, which the format strings below open.
  const std::string blob_ops =
      R"("showInManagerByDefault":true,"pathOps":{"reconnect":true,"importToResources":true,"exportFromResources":true}})";
  const std::string composite_ops =
      R"("showInManagerByDefault":false,"pathOps":{"reconnect":false,"importToResources":false,"exportFromResources":false}})";
  std::string catalog = R"({"types":[)";
  // Doubled braces stand for one literal brace in a format string. Three blob types come first,
  // then five composite ones, in the order the reply must list them.
  for (const char* t : {"image", "video", "pdf"})
    catalog += fmt::format(R"({{"assetType":"{}","kind":"blob",{},)", t, blob_ops);
  for (const char* t : {"toc", "section", "hierarchy", "text", "cjk"})
    catalog += fmt::format(R"({{"assetType":"{}","kind":"composite",{},)", t, composite_ops);
  // Each entry was added with a comma after it, so the last character is a surplus comma;
  // overwriting it with the bracket closes the list.
  catalog.back() = ']';
  catalog += "}";
  // The command takes no arguments, and an unknown one must not change the reply or cause a
  // refusal.
  EXPECT_EQ(c.compact("get_asset_capability_catalog", Json{{"ignored", 1}}), catalog);

  auto features = c.call("get_feature_registry");
  ASSERT_TRUE(features && features->is_array());
  // An assertion and not an expectation, because the first and last elements are read next.
  ASSERT_EQ(features->size(), 25u);
  EXPECT_EQ(json::to_compact(features->front()),
            R"({"key":"Body","label":"本文","description":"通常のテキスト本文","supported":true})");
  EXPECT_EQ(json::to_compact(features->back()),
            R"({"key":"Box","label":"枠","description":"枠囲み","supported":true})");
  // "Vertical" must be reported as unsupported and the other 24 as supported; the key is printed
  // on failure to show which row differs.
  for (const auto& row : *features) {
    EXPECT_EQ(row["supported"].get<bool>(), row["key"] != "Vertical") << row["key"];
  }
  EXPECT_EQ(c.compact("greet", Json{{"name", "筆者"}}),
            R"("Hello, 筆者! You've been greeted from C++!")");
}

// Checks the count at full pages, one character beyond them, zero sizes and the upper end of the
// 32-bit range, then the refusal of numbers that are not 32-bit unsigned integers.
TEST(LayerCommands, PageCountIsAnExactCeilingUpToTheLargestCount) {
  Commands c;
  struct Case {
    std::uint32_t chars, per_line, per_page, pages;
  };
  // A page of 40 by 28 holds 1120 characters, so 1120 gives 1 and 1121 gives 2. A zero size gives
  // 0 and no division error. The large cases catch 32-bit overflow: 4294967295 characters at 2 a
  // line need 2147483648 lines, which adding 1 before the division would wrap to 0, and in the
  // last row the product of both sizes is far beyond 32 bits.
  const Case cases[] = {{0, 40, 28, 0},
                        {1, 40, 28, 1},
                        {1120, 40, 28, 1},
                        {1121, 40, 28, 2},
                        {400, 20, 20, 1},
                        {401, 20, 20, 2},
                        {100, 0, 28, 0},
                        {100, 40, 0, 0},
                        {4294967295u, 2, 1, 2147483648u},
                        {4294967295u, 1, 2, 2147483648u},
                        {4294967295u, 1, 1, 4294967295u},
                        {4294967295u, 4294967295u, 4294967295u, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", k.chars, k.per_line, k.per_page));
    EXPECT_EQ(c.call("calculate_pages", Json{{"charCount", k.chars},
                                             {"charsPerLine", k.per_line},
                                             {"linesPerPage", k.per_page}}),
              Json(k.pages));
  }
  // It is the way a number is written that counts: 4.0e1 equals 40, yet it is refused as a
  // floating point number and shown as 40.0. The last case is one more than the largest value
  // allowed.
  const std::pair<const char*, const char*> refused[] = {
      {"40.5", "invalid type: floating point `40.5`, expected u32"},
      {"4.0e1", "invalid type: floating point `40.0`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"}};
  for (const auto& [text, reason] : refused) {
    // The arguments are parsed from text so that each number keeps the type its spelling gives it.
    // The other two values are valid, so the error can only be about `charsPerLine`.
    auto args =
        Json::parse(fmt::format(R"({{"charCount":1,"charsPerLine":{},"linesPerPage":1}})", text));
    EXPECT_EQ(c.call("calculate_pages", args).error(),
              std::string("invalid args `charsPerLine` for command `calculate_pages`: ") + reason);
  }
}

// Computes the digest independently of the program's stored one. Two digits are written for each
// byte, with a leading zero where needed (10 becomes "0a"), so the 32 bytes always give 64
// lowercase characters.
std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string hex;
  for (unsigned char b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

// Splits at each CR LF pair and keeps what follows the last one, even if it is empty: "a\r\nb"
// gives two lines, "a\r\n" gives "a" and "". The result therefore has one element more than there
// are pairs. A lone CR or LF stays inside its line.
std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The digest identifies the wording a user agreed to, so it must match the content byte for byte;
// the test also fixes the layout of both texts, so that a changed line ending or a lost section
// shows up.
TEST(LayerCommands, LegalTextsCarryTheDigestsOfTheirExactBytesAndTheirShape) {
  Commands c;
  auto reply = c.call("get_legal_data");
  ASSERT_TRUE(reply);
  std::vector<std::string> keys;
  // Collected into a vector and not a set, because the order of the keys is checked too.
  for (const auto& [k, v] : reply->items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"terms_hash", "terms_content", "privacy_hash",
                                            "privacy_content"}));
  struct Doc {
    const char* hash;
    const char* content;
    const char* title;
    int sections;
  };
  // The numbers are the expected counts of numbered sections. A new version of a text needs its
  // title changed here, and its count as well if sections were added or removed.
  for (const Doc& d :
       {Doc{"terms_hash", "terms_content", "利用規約 (ver2.0.0)", 11},
        Doc{"privacy_hash", "privacy_content", "プライバシーポリシー (ver2.0.0)", 9}}) {
    SCOPED_TRACE(d.title);
    const std::string text = (*reply)[d.content].get<std::string>();
    EXPECT_EQ((*reply)[d.hash].get<std::string>(), sha256_hex(text));
    const auto lines = split_crlf(text);
    // With n lines there are n - 1 pairs, so any further LF or CR must be a stray one. For example
    // "a\r\nb\nc" splits into two lines but holds two LFs where one is expected.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), lines.size() - 1) << "CR LF only";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), lines.size() - 1) << "CR LF only";
    // A byte order mark would be part of the digested bytes and would come before the title.
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
    // Stops the test before the lookups from both ends: the title and an empty line at the start,
    // then an empty line, the rule of dashes and the date at the end make five.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], d.title);
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(lines.back().starts_with("最終更新日: ")) << lines.back();
    EXPECT_EQ(lines[lines.size() - 2], std::string(50, '-'));
    EXPECT_EQ(lines[lines.size() - 3], "");
    int numbered = 0;
    for (const auto& line : lines) {
      // Only the next number in sequence is counted: after "1. " the loop looks for "2. ". A
      // missing or misplaced section stops the count at the gap, and one too many raises it above
      // the expected number.
      if (line.starts_with(fmt::format("{}. ", numbered + 1))) ++numbered;
    }
    EXPECT_EQ(numbered, d.sections);
  }
  // The wire form escapes each CR LF.
  EXPECT_NE(json::to_compact(*reply).find(R"(\r\n)"), std::string::npos);
}

// The set-up time belongs to the whole process and cannot be reset, so no other test in the same
// program may set it before this one. The first element is left unchecked, since it depends on
// whether a program start was recorded.
TEST(LayerCommands, StartupTimesReadZeroUntilSetAndAreWrittenOnce) {
  Commands c;
  auto before = c.call("get_startup_timestamps");
  ASSERT_TRUE(before && before->size() == 2);
  EXPECT_EQ((*before)[1], Json(0));
  set_setup_completed_ms(1700000000123u);
  // The second call must be ignored: the reply below still carries the first value, not 5. That
  // value needs more than 32 bits, so a narrowed time would show as well.
  set_setup_completed_ms(5);
  EXPECT_EQ((*c.call("get_startup_timestamps"))[1], Json(1700000000123u));
}

// The command replies with null whether or not anybody has closed the dialog, and the recorded
// message shows how title and text are put together from the code.
TEST(LayerCommands, TheErrorDialogIsHandedOverAndTheCallAnsweredAtOnce) {
  Commands c;
  EXPECT_EQ(c.call("cmd_show_error_dialog", Json{{"code", "ProjectNotFound"}, {"message", "m"}}),
            Json());
  EXPECT_EQ(c.dialogs->shown, (std::vector<std::string>{"Error [E1001]|m\n\n(Code: E1001)"}));
  // The code has to be given by its tag: "ProjectNotFound" is accepted and shown as E1001, while
  // the label "E1001" itself is refused, and no second dialog may appear.
  EXPECT_FALSE(c.call("cmd_show_error_dialog", Json{{"code", "E1001"}, {"message", "m"}}));
  EXPECT_EQ(c.dialogs->shown.size(), 1u);
}

// Makes the smallest folder these tests treat as a project and returns its path, so the call can
// be nested. The file inside doubles as a marker: if it is still there later, the folder was not
// emptied.
fs::path make_project(const fs::path& p) {
  fs::create_directories(p);
  EXPECT_TRUE(write_file_atomic(p / "project.json.vpen", "{}"));
  return p;
}

TEST(LayerCommands, TheLockFollowsTheFolderNamedAndTheSampleFolderIsKeptWhileLocked) {
  Commands c;
  auto locks = std::make_shared<project::ProjectLockManager>();
  // The registry shares the manager with the test, which can therefore watch the lock directly
  // while the commands change it.
  ASSERT_TRUE(c.states->put(locks, "ProjectLockManager"));
  const fs::path a = make_project(c.temp.path() / "a");
  const fs::path b = make_project(c.temp.path() / "b");
  EXPECT_EQ(c.call("cmd_lock_project", Json{{"path", path_to_utf8(a)}}), Json());
  EXPECT_EQ(locks->held_lock_file(), a / ".lock");
  // The second project is locked without unlocking the first: the manager holds one lock at a
  // time, and it moves from a to b.
  EXPECT_EQ(c.call("cmd_lock_project", Json{{"path", path_to_utf8(b)}}), Json());
  EXPECT_EQ(locks->held_lock_file(), b / ".lock");
  // Unlocking names no folder; it releases whichever lock is held.
  EXPECT_EQ(c.call("cmd_unlock_project"), Json());
  EXPECT_EQ(locks->held_lock_file(), std::nullopt);

  const fs::path sample = project::sample_project_folder(c.temp.path());
  make_project(sample);
  ASSERT_EQ(c.call("cmd_lock_project", Json{{"path", path_to_utf8(sample)}}), Json());
  // The refusal alone would not prove enough, so the marker file is checked next to show that
  // nothing was deleted before the command gave up.
  EXPECT_FALSE(c.call("cmd_get_sample_project_path"));
  EXPECT_TRUE(fs::exists(sample / "project.json.vpen"));
  ASSERT_EQ(c.call("cmd_unlock_project"), Json());
  // Once the lock is released the same call succeeds. It removes the old folder and returns its
  // address, but leaves creating it to whoever opens the new project, so only the parent folder
  // exists afterwards.
  EXPECT_EQ(c.call("cmd_get_sample_project_path"), Json("file://" + path_to_utf8(sample)));
  EXPECT_FALSE(fs::exists(sample));
  EXPECT_TRUE(fs::is_directory(sample.parent_path()));
}

// The sample opened by the sample command holds no lock: the active project
// alone must keep its folder, whichever spelling of the path it was opened by.
TEST(LayerCommands, TheSampleFolderOfTheActiveProjectIsNeverRemoved) {
  // Each case is one way of writing the same path. The lambdas capture nothing, so they convert to
  // the plain function pointer stored here.
  struct Case {
    const char* name;
    std::string (*spelling)(const fs::path&);
  };
  const Case cases[] = {
      {"plain", [](const fs::path& p) { return path_to_utf8(p); }},
      {"file address", [](const fs::path& p) { return "file://" + path_to_utf8(p); }},
      {"trailing separator", [](const fs::path& p) { return path_to_utf8(p) + "/"; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new fixture for each case brings an empty registry and another temporary folder, so no
    // state or deleted folder carries over from the case before.
    Commands c;
    auto active = std::make_shared<lifecycle::ActiveProjectPath>();
    ASSERT_TRUE(c.states->put(active, "ActiveProjectPath"));
    const fs::path sample = make_project(project::sample_project_folder(c.temp.path()));
    **active->path->lock() = k.spelling(sample);
    // No lock manager is registered in this test, so the refusal can come only from the active
    // path. This covers the project that is open without a lock.
    EXPECT_EQ(c.compact("cmd_get_sample_project_path"),
              "rejected: The sample project is open; close it before starting a new one");
    EXPECT_TRUE(fs::exists(sample / "project.json.vpen"));
    // Another project open: the old sample is cleared as before.
    **active->path->lock() = path_to_utf8(make_project(c.temp.path() / "other"));
    // The other project is a real folder on disk, so the comparison runs on two existing folders
    // and finds them different; merely having some project open must not block a new sample.
    EXPECT_EQ(c.call("cmd_get_sample_project_path"), Json("file://" + path_to_utf8(sample)));
    EXPECT_FALSE(fs::exists(sample));
  }
}

}  // namespace
}  // namespace vp::commands
