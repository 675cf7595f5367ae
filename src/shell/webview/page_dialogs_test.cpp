/*
 * Drives the page's dialogs through a whole WebShell, with the test playing the page. A dialog
 * command runs on its own thread and blocks there, while the test thread reads the emitted request
 * from shown_ and sends chooser_list and chooser_answer. The order is therefore open, then last
 * for the id, then an answer, and only then get on the future. Two temporary folders stand for the
 * user's home and for a place outside it.
 */
#include "shell/webview/page_dialogs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "base/paths.hpp"
#include "base/testing/temp_dir.hpp"
#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

namespace fs = std::filesystem;

// The shell with the page's dialogs: every request the page would be shown is
// kept, and the chooser's commands go through the permission table as the
// page's calls do.
class PageDialogsTest : public ::testing::Test {
 protected:
  // The home tree holds one file that the "vpen" filter passes, one that it does not, and a hidden
  // folder; the outside folder holds a file that would pass the filter, so only its place can rule
  // it out.
  PageDialogsTest() : shell_(*embedded_app_config(), *embedded_permissions(), embedded_ui()) {
    fs::create_directories(home_.path() / "works" / "小説");
    fs::create_directories(home_.path() / ".hidden");
    std::ofstream(home_.path() / "works" / "小説" / "project.json.vpen") << "{}";
    std::ofstream(home_.path() / "works" / "notes.txt") << "x";
    std::ofstream(outside_.path() / "secret.vpen") << "{}";
    dialogs_ = std::make_shared<PageDialogs>(
        [this](std::string_view label, const Json& payload) {
          // The emit callback runs on the thread that open started, so shown_ is shared with the
          // test thread and needs the lock.
          std::lock_guard lock(mutex_);
          shown_.emplace_back(std::string(label), payload);
        },
        [this]() -> std::optional<fs::path> { return home_.path(); });
    register_dialog_service(shell_, dialogs_);
  }
  std::expected<Json, std::string> run(const std::string& command, const Json& args) {
    return shell_.call("plugin:dialog|" + command, args, {"main", true});
  }
  // Opens a dialog on its own thread, as a page's call waits on a worker.
  std::future<std::expected<Json, std::string>> open(const std::string& command, Json args) {
    // The command and its arguments are captured by value, because the thread outlives this call.
    // The destructor of a std::async future waits for its thread, so each dialog has to be
    // answered or replaced before its future goes away.
    auto answer =
        std::async(std::launch::async, [this, command, args] { return run(command, args); });
    // Waits up to 500 times 2 ms, about one second, for a request with a new id. Without the wait,
    // last could still return the dialog before.
    for (int i = 0; i < 500 && last_id() == previous_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Remembered so that the next open can tell its own request from this one.
    previous_ = last_id();
    return answer;
  }
  std::uint64_t last_id() {
    std::lock_guard lock(mutex_);
    // 0 stands for no request yet; the dialogs count from 1, so the two cannot be confused.
    return shown_.empty() ? 0 : shown_.back().second["id"].get<std::uint64_t>();
  }
  Json last() {
    std::lock_guard lock(mutex_);
    // Needs at least one request in shown_, so it is called after open.
    return shown_.back().second;
  }
  std::string home(const std::string& relative = "") {
    // The dialogs answer with canonical paths, so the expected text is made canonical too;
    // otherwise a temporary folder reached through a link would not compare equal.
    return path_to_utf8(fs::weakly_canonical(home_.path() / relative));
  }

  vp::testing::TempDir home_{"vp_chooser_home"};
  vp::testing::TempDir outside_{"vp_chooser_outside"};
  std::shared_ptr<PageDialogs> dialogs_;
  WebShell shell_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> shown_;
  std::uint64_t previous_ = 0;
};

TEST_F(PageDialogsTest, AProjectFileIsChosenFromAListingOfHomeWithTheDialogsFilters) {
  auto answer = open("open", {{"filters", {{{"name", "Project"}, {"extensions", {"vpen"}}}}}});
  const Json request = last();
  EXPECT_EQ(request["kind"], "open");
  EXPECT_EQ(request["filters"][0]["extensions"][0], "vpen");

  auto top = run("chooser_list", Json::object());
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ((*top)["path"], home());
  // The hidden folder is left out, while "works" is shown although a file filter is set.
  EXPECT_EQ((*top)["entries"], Json::parse(R"([{"name":"works","directory":true}])"));
  auto works = run("chooser_list", {{"path", home("works")}});
  ASSERT_TRUE(works) << works.error();
  EXPECT_EQ((*works)["parent"], home());
  // notes.txt is missing because ".txt" does not pass the filter "vpen".
  EXPECT_EQ((*works)["entries"], Json::parse(R"([{"name":"小説","directory":true}])"));

  const std::string file = home("works/小説/project.json.vpen");
  ASSERT_TRUE(run("chooser_answer", {{"id", request["id"]}, {"paths", {file}}}));
  auto reply = answer.get();
  ASSERT_TRUE(reply) << reply.error();
  // Without `multiple` the reply is a single text, not a list.
  EXPECT_EQ(*reply, file);
}

TEST_F(PageDialogsTest, NothingOutsideTheAllowedPlacesIsListedOrAnswered) {
  auto answer = open("open", {{"directory", true}});
  const Json id = last()["id"];
  // The last two both come to the parent of the home folder, so going up from home is refused as
  // well as a place elsewhere.
  for (const std::string& path : {path_to_utf8(outside_.path()), home(".."), home("works/../..")}) {
    auto listed = run("chooser_list", {{"path", path}});
    ASSERT_FALSE(listed) << path;
    EXPECT_TRUE(listed.error().find("outside the places") != std::string::npos) << listed.error();
  }
  auto refused = run("chooser_answer", {{"id", id}, {"paths", {path_to_utf8(outside_.path())}}});
  ASSERT_FALSE(refused);
  // A file where a folder was asked for is refused too; the dialog stays open.
  ASSERT_FALSE(run("chooser_answer", {{"id", id}, {"paths", {home("works/notes.txt")}}}));
  // The same id still works after two refusals, which shows that the dialog went back into the
  // slot.
  ASSERT_TRUE(run("chooser_answer", {{"id", id}, {"paths", {home("works")}}}));
  auto reply = answer.get();
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, home("works"));
  // The picked folder is reachable from now on, as after a native dialog.
  EXPECT_EQ(shell_.path_places().picked.back(), fs::path(home("works")));
}

TEST_F(PageDialogsTest, QuestionsCancelsAndANewDialogEndTheOneBefore) {
  auto first = open("ask", {{"message", "保存しますか？"}});
  const Json first_id = last()["id"];
  EXPECT_EQ(last()["message"], "保存しますか？");
  auto second = open("save", Json::object());
  auto ended = first.get();
  ASSERT_TRUE(ended);
  // The second dialog ended the question with an empty answer, which the caller sees as "no".
  EXPECT_EQ(*ended, false);
  // The id of the replaced dialog is no longer accepted, even though another dialog is open.
  EXPECT_FALSE(run("chooser_answer", {{"id", first_id}, {"accepted", true}}));
  ASSERT_TRUE(run("chooser_answer", {{"id", last()["id"]}}));
  auto cancelled = second.get();
  ASSERT_TRUE(cancelled);
  // An answer without paths cancels the save dialog, and its caller gets null.
  EXPECT_EQ(*cancelled, nullptr);

  auto third = open("ask", {{"message", "終了しますか？"}});
  ASSERT_TRUE(run("chooser_answer", {{"id", last()["id"]}, {"accepted", true}}));
  EXPECT_EQ(*third.get(), true);
}

}  // namespace
}  // namespace vp::shell::webview
