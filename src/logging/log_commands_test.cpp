/*
 * Runs the log commands against a real log manager that writes into a temporary folder, with a
 * fixed clock and a captured console. The batch tests send JSON entries through `log_batch` and
 * compare the exact lines in the file and on the console, after the manager's start line is cut
 * off. The log view tests write files directly or through a manager and check what the command
 * shows. Files are read while the manager is still alive, so its lines must reach them without
 * waiting for it to close.
 */
#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "base/testing/scoped_env.hpp"
#include "logging/file_writer.hpp"
#include "logging/log_commands.hpp"
#include "logging/log_test_support.hpp"
#include "platform/known_folders.hpp"

namespace vp::logging {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::CapturedStream;
using testing::ManualClock;
using testing::read_file;
using testing::sample_moment;
using testing::TempDir;

// The line a new manager writes first, 72 bytes with its line break. The fixture removes it from
// the file by this length, so a change of the wording must be repeated here.
constexpr std::string_view kStartLine =
    "[2025-03-07 09:05:01.042] [CORE] [INF000] Logger initialized and ready.\n";

// Declaration order matters: members are destroyed in reverse, so the manager goes before the
// console stream and the folder it was given.
struct BatchFixture {
  TempDir dir;
  CapturedStream console;
  std::shared_ptr<LogManager> manager;
  BatchFixture() {
    auto created =
        create_log_manager(application_log_config(dir.path()),
                           std::make_shared<ManualClock>(sample_moment()), console.get());
    // A constructor cannot use ASSERT_TRUE, which returns from the function. A failed creation is
    // recorded here and leaves `manager` null, so tests check the pointer before they use it.
    EXPECT_TRUE(created.has_value()) << created.error();
    if (created) manager = *created;
  }
  // The file and the console without the start line.
  std::string file() const {
    // Cuts by length without comparing. A file shorter than the start line makes `substr` throw,
    // and after a rotation the cut would hit other text.
    return read_file(dir.path() / "virako-pennwick.current.log").substr(kStartLine.size());
  }
  std::string console_after_start() const {
    const std::string text = console.text();
    // Console lines carry colour codes, so the cut is made at the first line break and not at the
    // length of `kStartLine`. Without a line break, `npos + 1` wraps to 0 and the whole text is
    // returned.
    return text.substr(text.find('\n') + 1);
  }
  Result<Json> run(const Json& entries) const {
    return log_batch(Json{{"entries", entries}}, *manager);
  }
};

TEST(LogBatch, CodedEntryReachesFileAndConsole) {
  BatchFixture f;
  ASSERT_TRUE(f.manager);
  const auto reply = f.run(Json::array({Json{{"level", "ERROR"},
                                             {"code", "UiError"},
                                             {"feature", "binder"},
                                             {"message", "boom"},
                                             {"timestamp", 1741338301042.5}}}));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_TRUE(reply->is_null());
  // Level `ERROR` and number 999 join into `[ERR999]`. The feature `binder` appears in neither
  // output, since a coded entry is written without it.
  EXPECT_EQ(f.file(), "[2025-03-07 09:05:01.042] [VIEW] [ERR999] boom\n");
  EXPECT_EQ(f.console_after_start(),
            "[2025-03-07 09:05:01.042] \x1b[34m[VIEW]\x1b[0m \x1b[32m[ERR999]\x1b[0m "
            "\x1b[31mboom\x1b[0m\n");
}

TEST(LogBatch, UncodedEntriesGoToTheConsoleOnly) {
  BatchFixture f;
  ASSERT_TRUE(f.manager);
  // No "code" key, a null code, and the positional form with a null code.
  const auto reply = f.run(Json::array(
      {Json{{"level", "warning"}, {"feature", "editor"}, {"message", "typed"}, {"timestamp", 1}},
       Json{{"timestamp", 2},
            {"message", "nulled"},
            {"code", nullptr},
            {"feature", "ed"},
            {"level", "info"},
            {"extra", Json::array()}},
       Json::array({"Debug", nullptr, "pos", "positional", 3.5})}));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(f.file(), "");
  // Of the three messages only the warning opens a colour; the info and debug texts have none, yet
  // the closing reset still follows them.
  EXPECT_EQ(f.console_after_start(),
            "[2025-03-07 09:05:01.042] \x1b[34m[VIEW]\x1b[0m \x1b[33m[TMP]\x1b[0m\x1b[36m[editor]"
            "\x1b[0m \x1b[33mtyped\x1b[0m\n"
            "[2025-03-07 09:05:01.042] \x1b[34m[VIEW]\x1b[0m \x1b[33m[TMP]\x1b[0m\x1b[36m[ed]"
            "\x1b[0m nulled\x1b[0m\n"
            "[2025-03-07 09:05:01.042] \x1b[34m[VIEW]\x1b[0m \x1b[33m[TMP]\x1b[0m\x1b[36m[pos]"
            "\x1b[0m positional\x1b[0m\n");
}

TEST(LogBatch, EmptyBatchLogsNothing) {
  BatchFixture f;
  ASSERT_TRUE(f.manager);
  const auto reply = f.run(Json::array());
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->is_null());
  EXPECT_EQ(f.file(), "");
  EXPECT_EQ(f.console_after_start(), "");
}

TEST(LogBatch, OneMalformedEntryRejectsTheWholeBatch) {
  const std::string frame = "invalid args `entries` for command `log_batch`: ";
  // Valid and placed first, so that a batch logged entry by entry while reading would leave `must
  // not appear` in the outputs before the second entry fails.
  const Json good = Json{{"level", "INFO"},
                         {"code", "AppInfo"},
                         {"feature", "f"},
                         {"message", "must not appear"},
                         {"timestamp", 1}};
  auto with = [&](Json bad) { return Json::array({good, std::move(bad)}); };
  // Most cases spoil the second entry; the last one replaces the list itself with a map. Too few
  // and too many positional elements have different texts.
  const struct {
    Json entries;
    std::string reason;
  } cases[] = {
      {with(Json{{"level", "LOUD"}, {"feature", "f"}, {"message", "m"}, {"timestamp", 1}}),
       "unknown variant `LOUD`, expected one of `INFO`, `Info`, `info`, `WARN`, `Warn`, "
       "`Warning`, `warn`, `warning`, `ERROR`, `Error`, `error`, `DEBUG`, `Debug`, `debug`, "
       "`TRACE`, `Trace`, `trace`"},
      {with(Json{{"level", "info"}, {"feature", "f"}, {"message", "m"}, {"timestamp", "now"}}),
       "invalid type: string \"now\", expected f64"},
      {with(Json{{"level", "info"}, {"message", "m"}, {"timestamp", 1}}),
       "missing field `feature`"},
      {with(Json{{"level", "info"},
                 {"code", "StgSaveConvertFailedX"},
                 {"feature", "f"},
                 {"message", "m"},
                 {"timestamp", 1}}),
       "unknown variant `StgSaveConvertFailedX`, expected one of `AppBenchmarkReport`"},
      {with(Json::array({"info", nullptr, "f", "m"})),
       "invalid length 4, expected struct AppLogEntry with 5 elements"},
      {with(Json::array({"info", nullptr, "f", "m", 1, 2})),
       "invalid length 6, expected fewer elements in array"},
      {with(Json{{"level", Json::object()}, {"feature", "f"}, {"message", "m"}, {"timestamp", 1}}),
       "invalid value: map, expected map with a single key"},
      {with("entry"), "invalid type: string \"entry\", expected struct AppLogEntry"},
      {Json::object(), "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    // A new folder and manager for each case, so that output left by one cannot be mistaken for
    // that of the next.
    BatchFixture f;
    ASSERT_TRUE(f.manager);
    const auto reply = f.run(c.entries);
    ASSERT_FALSE(reply.has_value()) << c.entries.dump();
    // Compares only the beginning, because the refusal of an unknown code goes on with the rest of
    // the identifier list.
    EXPECT_TRUE(reply.error().starts_with(frame + c.reason)) << reply.error();
    EXPECT_EQ(f.file(), "") << c.entries.dump();
    EXPECT_EQ(f.console_after_start(), "") << c.entries.dump();
  }
}

TEST(LogBatch, AddedCodesAreAccepted) {
  BatchFixture f;
  ASSERT_TRUE(f.manager);
  // One code comes as a string and the other as a map with a null value, both inside positional
  // entries. The file must show them as 316 and 608 in batch order.
  const auto reply = f.run(Json::array(
      {Json::array({"error", "StgSaveConvertFailed", "convert", "plans not saved", 0}),
       Json::array({"error", Json{{"UiBinderDeleteFailed", nullptr}}, "binder", "trash", 0})}));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(f.file(),
            "[2025-03-07 09:05:01.042] [VIEW] [ERR316] plans not saved\n"
            "[2025-03-07 09:05:01.042] [VIEW] [ERR608] trash\n");
}

TEST(LogBatch, MissingEntriesKey) {
  BatchFixture f;
  ASSERT_TRUE(f.manager);
  // Called directly, because `run` always supplies the `entries` key.
  const auto reply = log_batch(Json::object(), *f.manager);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(),
            "invalid args `entries` for command `log_batch`: command log_batch missing required "
            "key entries");
}

TEST(GetLogInfo, MissingFileContentAndFolderFailure) {
  TempDir dir;
  auto folder = [&]() -> Result<fs::path> { return dir.path(); };
  auto reply = get_log_info(folder);
  ASSERT_TRUE(reply.has_value());
  const std::string dir_text = dir.path().string();
  const std::string file_text = (dir.path() / "virako-pennwick.current.log").string();
  // A missing file is still a successful reply with both paths filled in; only the content is
  // replaced by the fixed text.
  EXPECT_EQ(*reply, (Json{{"log_dir", dir_text},
                          {"log_file_path", file_text},
                          {"log_content", "Log file does not exist yet"}}));

  // The unnamed stream closes at the end of the statement, so the bytes are written out before the
  // next read. The second call must then find the file, which shows that the earlier miss is not
  // remembered.
  std::ofstream(dir.path() / "virako-pennwick.current.log", std::ios::binary) << "a\nb\n";
  reply = get_log_info(folder);
  ASSERT_TRUE(reply.has_value());
  // The paths are pasted into the expected JSON without escaping, which holds only for folders
  // without quotes or backslashes. The line breaks of the content must come out as escapes.
  EXPECT_EQ(json::to_compact(*reply), R"({"log_dir":")" + dir_text + R"(","log_file_path":")" +
                                          file_text + R"(","log_content":"a\nb\n"})");

  const auto failed = get_log_info([]() -> Result<fs::path> { return fail("no folder"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "no folder");
}

// The file the application's log manager writes is the one the command shows.
TEST(GetLogInfo, ReadsTheFileTheApplicationLogWrites) {
  TempDir data_home;
  // Has to be set before the folder is looked up: the configuration and the `get_log_info` without
  // arguments each resolve it for themselves, and both must land in the temporary folder.
  const vp::testing::ScopedEnv xdg("XDG_DATA_HOME", data_home.path().c_str());
  auto config = application_log_config();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->log_folder, *platform::app_log_dir());
  CapturedStream console;
  auto manager =
      create_log_manager(*config, std::make_shared<ManualClock>(sample_moment()), console.get());
  ASSERT_TRUE(manager.has_value()) << manager.error();
  (*manager)->write_log(LogLevel::Warn, LogOrigin::Core, 133, "AppSystemStatus", "written here");

  const auto reply = get_log_info();
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const fs::path written = config->log_folder / "virako-pennwick.current.log";
  EXPECT_EQ((*reply)["log_dir"], config->log_folder.string());
  EXPECT_EQ((*reply)["log_file_path"], written.string());
  EXPECT_EQ((*reply)["log_content"],
            std::string(kStartLine) + "[2025-03-07 09:05:01.042] [CORE] [WRN133] written here\n");
  EXPECT_EQ((*reply)["log_content"], read_file(written));
}

TEST(GetLogInfo, ShowsOnlyLinesSinceTheRotation) {
  BatchFixture f;
  ASSERT_TRUE(f.manager);
  const std::string filler(200, 'x');
  // Each line has 43 fixed bytes and 200 of filler, so the loop writes 48,600 bytes. A live file
  // below 40,000 bytes is therefore possible only if a rotation took the earlier lines away, the
  // start line among them.
  for (int i = 0; i < 200; ++i) {
    f.manager->write_log(LogLevel::Info, LogOrigin::Core, 113, "AppInfo", filler);
  }
  f.manager->write_log(LogLevel::Info, LogOrigin::Core, 113, "AppInfo", "after rotation");
  const LogInfo info = read_log_info(f.dir.path());
  EXPECT_EQ(info.log_content.find("Logger initialized"), std::string::npos);
  EXPECT_NE(info.log_content.find("after rotation"), std::string::npos);
  EXPECT_LT(info.log_content.size(), 40000u);
}

// A reader can meet a line the writer has half written, or a file some other
// tool touched: a stray byte shows as U+FFFD and the rest stays readable.
TEST(GetLogInfo, InvalidBytesDoNotHideTheLog) {
  TempDir dir;
  // The byte `e3` opens a three-byte character, but only two bytes are there. The cut piece must
  // become one U+FFFD, not one for each byte.
  std::ofstream(dir.path() / "virako-pennwick.current.log", std::ios::binary)
      << "ok line\npartial \xe3\x81";
  EXPECT_EQ(read_log_info(dir.path()).log_content, "ok line\npartial \xEF\xBF\xBD");

  fs::create_directory(dir.path() / "sub");
  // A directory with the log's name exists but is not a regular file, so the reply is the
  // unreadable text and not the missing one.
  fs::create_directory(dir.path() / "sub" / "virako-pennwick.current.log");
  EXPECT_EQ(read_log_info(dir.path() / "sub").log_content, "Failed to read log file");
}

}  // namespace
}  // namespace vp::logging
