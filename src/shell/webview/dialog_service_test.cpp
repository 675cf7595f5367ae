/*
 * Runs dialog commands through a real WebShell whose backend is a ScriptedDialogs. A test queues
 * the user's answers first, runs the commands, then compares the replies, the requests the backend
 * saw and the paths the shell recorded. Answers are used up in the order they were queued, so the
 * order of calls matters within a test.
 */
#include "shell/webview/dialog_service.hpp"

#include <gtest/gtest.h>

#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

// The fixture keeps its own pointer to the backend it registers, so queue and shown act on the
// same object the service uses. The dialogs are declared before the shell and therefore exist
// before it and outlive it.
class DialogService : public ::testing::Test {
 protected:
  DialogService() : shell_(*embedded_app_config(), *embedded_permissions(), embedded_ui()) {
    register_dialog_service(shell_, dialogs_);
  }
  // Goes through the shell's call path and not straight to the parser: "open" is sent as
  // "plugin:dialog|open".
  std::expected<Json, std::string> run(const std::string& command, const Json& args) {
    return shell_.call("plugin:dialog|" + command, args, {"main", true});
  }
  std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
  WebShell shell_;
};

TEST_F(DialogService, AnswersEachDialogAsThePageExpects) {
  struct Case {
    const char* command;
    Json args;
    Json answer;  // what the user does
    Json reply;
  };
  const Case cases[] = {
      {"open", Json::object(), "/home/w/a.vpen", "/home/w/a.vpen"},
      {"open", Json::object(), nullptr, nullptr},
      {"open", {{"multiple", true}}, {"/a.txt", "/b.txt"}, {"/a.txt", "/b.txt"}},
      {"open", {{"directory", true}}, "/home/w/projects", "/home/w/projects"},
      {"save", {{"defaultPath", "章.txt"}}, "/home/w/章.txt", "/home/w/章.txt"},
      {"save", Json::object(), nullptr, nullptr},
      {"ask", {{"message", "保存しますか？"}}, true, true},
      {"ask", {{"message", "保存しますか？"}}, false, false},
      {"ask", {{"message", "保存しますか？"}}, nullptr, false},  // closed: no
      {"confirm", {{"message", "削除しますか？"}}, true, true},
      {"message", {{"message", "完了"}, {"kind", "info"}}, nullptr, nullptr},
  };
  // All rows share one shell and one queue. Each row queues one answer and its dialog takes it, so
  // the queue is empty again after the last row, as the check below the loop needs.
  for (const Case& c : cases) {
    ASSERT_TRUE(dialogs_->queue(c.answer));
    EXPECT_EQ(run(c.command, c.args), c.reply) << c.command << " " << c.answer.dump();
  }
  // Nothing queued: the user cancelled.
  EXPECT_EQ(run("open", Json::object()), Json());
}

TEST_F(DialogService, HandsTheOptionsToTheBackendAndRecordsPickedPaths) {
  ASSERT_TRUE(dialogs_->queue(Json("/home/w/picture.png")));
  ASSERT_TRUE(dialogs_->queue(Json("/home/w/out.txt")));
  ASSERT_TRUE(run("open", {{"title", "画像"},
                           {"filters", {{{"name", "Images"}, {"extensions", {"png", "jpg"}}}}},
                           {"defaultPath", "/home/w"}}));
  ASSERT_TRUE(run("save", {{"title", "書き出し"}}));
  // Only two answers were queued, so this question gets the default one. It replies false, yet the
  // assertion holds because it tests for a value as opposed to an error.
  ASSERT_TRUE(run("ask", {{"message", "続けますか？"},
                          {"title", "確認"},
                          {"kind", "warning"},
                          {"okLabel", "はい"},
                          {"cancelLabel", "いいえ"}}));
  // Requests are kept in call order: 0 is the open, 1 the save and 2 the question.
  const auto shown = dialogs_->shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].kind, DialogKind::Open);
  EXPECT_EQ(shown[0].title, "画像");
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].name, "Images");
  EXPECT_EQ(shown[0].filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  EXPECT_EQ(shown[0].default_path, "/home/w");
  EXPECT_EQ(shown[1].kind, DialogKind::Save);
  EXPECT_EQ(shown[2].message, "続けますか？");
  EXPECT_EQ(shown[2].level, "warning");
  EXPECT_EQ(shown[2].ok_label, "はい");
  EXPECT_EQ(shown[2].cancel_label, "いいえ");
  // Open and save both record their path, in call order, and the question adds nothing.
  EXPECT_EQ(shell_.path_places().picked,
            (std::vector<std::filesystem::path>{"/home/w/picture.png", "/home/w/out.txt"}));
}

TEST_F(DialogService, RefusesBadArgumentsBeforeAnyDialogShows) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"ask", Json::object(), "invalid args `message` for command `ask`: expected a string"},
      {"message",
       {{"message", "x"}, {"kind", "fatal"}},
       "invalid args `kind` for command `message`: expected info, warning or error"},
      {"open",
       {{"filters", {{{"name", "Images"}}}}},
       "invalid args `filters` for command `open`: expected a list of {name, extensions}"},
      {"save", {{"title", 3}}, "invalid args `title` for command `save`: expected a string"},
  };
  // Nothing is queued here: a request that slipped past the checks would count as cancelled or
  // declined and succeed, failing the first assertion.
  for (const Case& c : cases) {
    const auto answer = run(c.command, c.args);
    ASSERT_FALSE(answer) << c.command;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(dialogs_->shown().empty());
  // A backend answering a relative path is not believed.
  ASSERT_TRUE(dialogs_->queue(Json("relative/path")));
  // The queue checks only that a path is a text, so the relative one gets as far as the service,
  // which refuses it before recording anything.
  EXPECT_FALSE(run("open", Json::object()));
  EXPECT_TRUE(shell_.path_places().picked.empty());
}

}  // namespace
}  // namespace vp::shell::webview
