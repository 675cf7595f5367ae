/*
 * Pins the replies of the error code catalogue command and the error dialog command. Arguments go
 * in as JSON, a recording dialog service takes the place of the window shell, and the tests
 * compare the returned text and the recorded title, text and kind with fixed strings. Rejected
 * arguments must produce an exact error text and leave the recorder empty. A change to a code, its
 * label, its name or the wording of an error therefore has to be made here as well.
 */
#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "logging/error_dialog.hpp"
#include "logging/log_commands.hpp"

namespace vp::logging {
namespace {

using Json = nlohmann::ordered_json;

// Keeps each message in memory and returns at once, so the no-blocking rule of the service holds
// and no window is needed.
class RecordingDialogs final : public DialogService {
 public:
  struct Shown {
    std::string title;
    std::string text;
    MessageDialogKind kind;
  };
  void show_message(std::string title, std::string text, MessageDialogKind kind) override {
    shown.push_back({std::move(title), std::move(text), kind});
  }
  std::vector<Shown> shown;
};

TEST(ErrorCodes, CatalogueReplyIsExact) {
  const auto reply = cmd_get_error_codes(Json::object());
  // Stops the test here on a failed reply, since the next statement dereferences it.
  ASSERT_TRUE(reply.has_value());
  // The comparison is on text, so row order, key order and the absence of spaces count too.
  EXPECT_EQ(json::to_compact(*reply),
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
}

TEST(ErrorCodes, TextsAndNamesAgreeWithTheCatalogue) {
  // One literal check outside the loop: the loop takes its expectations from the catalogue itself
  // and would pass on an empty list.
  EXPECT_EQ(error_code_text(ErrorCode::InvalidProjectFormat), "E1003");
  for (const auto& row : list_error_codes()) {
    const auto code = static_cast<ErrorCode>(row.code);
    EXPECT_EQ(error_code_text(code), row.label);
    EXPECT_EQ(error_code_name(code), row.tag);
    // Ties the label to the number: 2003 must give "E2003".
    EXPECT_EQ(row.label, fmt::format("E{}", row.code));
    EXPECT_EQ(error_code_from_name(row.tag), code);
  }
}

TEST(ErrorDialog, TitleTextAndKind) {
  RecordingDialogs dialogs;
  const struct {
    // JSON rather than a string, because the command takes a name or a map with one name as key
    // and null as value.
    Json code;
    std::string message;
    std::string title;
    std::string text;
  } cases[] = {
      {"DiskFull", "No room left", "Error [E2003]", "No room left\n\n(Code: E2003)"},
      {Json{{"ProjectNotFound", nullptr}}, "", "Error [E1001]", "\n\n(Code: E1001)"},
      {"UnknownError", "line\nbreak", "Error [E9999]", "line\nbreak\n\n(Code: E9999)"},
  };
  for (const auto& c : cases) {
    // The recorder is shared by all cases; without clearing, the second case would find two
    // messages.
    dialogs.shown.clear();
    const auto reply =
        cmd_show_error_dialog(Json{{"code", c.code}, {"message", c.message}}, dialogs);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_TRUE(reply->is_null());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, c.title);
    EXPECT_EQ(dialogs.shown[0].text, c.text);
    EXPECT_EQ(dialogs.shown[0].kind, MessageDialogKind::Error);
  }
}

TEST(ErrorDialog, RejectionsShowNothing) {
  const std::string frame = "invalid args `code` for command `cmd_show_error_dialog`: ";
  // The names stand in the order of the catalogue reply, and the error text has to list them in
  // that order.
  const std::string names =
      "one of `ProjectNotFound`, `ProjectAlreadyExists`, `InvalidProjectFormat`, "
      "`ProjectLocked`, `FileNotFound`, `PermissionDenied`, `DiskFull`, `IoError`, "
      "`InternalError`, `UnknownError`";
  const struct {
    Json args;
    std::string error;
  } cases[] = {
      {Json{{"code", "E2003"}, {"message", "m"}},
       frame + "unknown variant `E2003`, expected " + names},
      {Json{{"code", 2003}, {"message", "m"}},
       frame + "invalid type: integer `2003`, expected string or map"},
      {Json{{"code", nullptr}, {"message", "m"}},
       frame + "invalid type: null, expected string or map"},
      {Json{{"code", Json{{"DiskFull", true}}}, {"message", "m"}},
       frame + "invalid type: boolean `true`, expected unit variant"},
      {Json{{"code", Json::object()}, {"message", "m"}},
       frame + "invalid value: map, expected map with a single key"},
      // A failed code is the only failure reported, whatever the message is.
      {Json{{"code", "diskfull"}}, frame + "unknown variant `diskfull`, expected " + names},
      {Json{{"message", "m"}}, frame + "command cmd_show_error_dialog missing required key code"},
      {Json{{"code", "DiskFull"}},
       "invalid args `message` for command `cmd_show_error_dialog`: "
       "command cmd_show_error_dialog missing required key message"},
      {Json{{"code", "DiskFull"}, {"message", 5}},
       "invalid args `message` for command `cmd_show_error_dialog`: "
       "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so that a message shown by one rejection cannot be blamed on
    // the next.
    RecordingDialogs dialogs;
    const auto reply = cmd_show_error_dialog(c.args, dialogs);
    ASSERT_FALSE(reply.has_value()) << c.args.dump();
    EXPECT_EQ(reply.error(), c.error) << c.args.dump();
    EXPECT_TRUE(dialogs.shown.empty()) << c.args.dump();
  }
}

}  // namespace
}  // namespace vp::logging
