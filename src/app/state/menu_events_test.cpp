/*
 * Tests the menu handler and the layout arithmetic. The handler tests use a fixture whose fake
 * app, dialogs and launchers all write lines to one shared trace, so a test runs an id and
 * compares the lines in order. The fake dialogs call the continuation inside show, so everything
 * an action does, follow-up dialogs included, is in the trace when the run returns. The clearing
 * tests also use real files in a temporary directory to see what was removed and what stayed. The
 * layout tests mostly call the placement function directly with tables of areas and expected
 * rectangles.
 */
#include "app/state/menu_events.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/paths.hpp"
#include "base/testing/temp_dir.hpp"
#include "lifecycle/testing_support.hpp"

namespace vp::app::state {
namespace {

namespace fs = std::filesystem;
using lifecycle::testing::FakeApp;
using lifecycle::testing::Trace;
using vp::testing::TempDir;

// Dialogs noted in the trace ("dialog <title>|<message>|<ok>|<cancel>" or
// "pick folder", "pick file <filter>") and answered from a queue.
class TraceDialogs final : public shell::webview::DialogBackend {
 public:
  explicit TraceDialogs(std::shared_ptr<Trace> trace) : trace_(std::move(trace)) {}
  // Notes the request, then answers it before returning. For a file choice it reads the first
  // filter and its first extension with at(), so a request without them throws and fails the test.
  void show(shell::webview::DialogRequest r, shell::webview::DialogDone done) override {
    if (r.kind == shell::webview::DialogKind::Open) {
      trace_->add(r.directory ? "pick folder"
                              : fmt::format("pick file {} {}", r.filters.at(0).name,
                                            r.filters.at(0).extensions.at(0)));
    } else {
      trace_->add(
          fmt::format("dialog {}|{}|{}|{}", r.title, r.message, r.ok_label, r.cancel_label));
    }
    // With an empty queue the default answer stands: no paths and not accepted, which the code
    // under test treats as a cancel.
    shell::webview::DialogAnswer answer;
    if (!answers.empty()) {
      answer = answers.front();
      // The answer leaves the queue before `done` runs, because the continuation may show another
      // dialog, which must then get the next answer.
      answers.erase(answers.begin());
    }
    done(answer);
  }
  // Answers in the order the dialogs will be shown, each written as the chosen paths followed by
  // whether it was accepted.
  std::vector<shell::webview::DialogAnswer> answers;

 private:
  std::shared_ptr<Trace> trace_;
};

// Holds working services for the handler. The lambdas capture `this` and read the members when
// called, so a test can change `area`, `sample_open` or `open_fails` between runs, but the object
// must not be copied or moved.
struct Menu {
  TempDir dir{"vp_menu_events"};
  // Declared before `dialogs`, whose initializer uses it; members are initialized in the order of
  // declaration.
  std::shared_ptr<Trace> trace = std::make_shared<Trace>();
  std::shared_ptr<TraceDialogs> dialogs = std::make_shared<TraceDialogs>(trace);
  std::optional<WorkArea> area = WorkArea{0, 0, 1920, 1040};
  bool sample_open = false;
  bool open_fails = false;
  MenuEventServices services;

  Menu() {
    services.app = std::make_shared<FakeApp>(trace);
    services.dialogs = dialogs;
    services.open_address = [this](const std::string& uri) -> Status {
      trace->add("open " + uri);
      return {};
    };
    // The line is added before the failure is returned, so a failed opening still shows which
    // folder was asked for.
    services.open_folder = [this](const std::string& path) -> Status {
      trace->add("open folder " + path);
      if (open_fails) return fail("no file manager");
      return {};
    };
    // Two known projects; recent-item ids open only these paths unless a test changes the list.
    services.recent = std::make_shared<lifecycle::RecentProjectsState>();
    **services.recent->projects.lock() = {{"One", "/p/one", {}}, {"Two", "/p/two", "n"}};
    services.lang = std::make_shared<lifecycle::LangState>();
    services.main_work_area = [this] { return area; };
    services.place_main = [this](const WindowPlacement& p) {
      trace->add(fmt::format("place {}x{} at {},{}", p.width, p.height, p.x, p.y));
    };
    services.app_data_dir = [this]() -> Result<fs::path> { return dir / "data"; };
    services.app_log_dir = [this]() -> Result<fs::path> { return dir / "logs"; };
    services.app_temp_dir = [this]() -> Result<fs::path> {
      return dir / "tmp" / "virako" / "pennwick";
    };
    // The sample folder lies below the folder that app_temp_dir returns, so clearing has to work
    // around it.
    services.open_sample_folder = [this]() -> std::optional<fs::path> {
      if (!sample_open) return std::nullopt;
      return dir / "tmp" / "virako" / "pennwick" / "inmemory_projects" / "sampleproject";
    };
    services.terms_address = "https://example.test/terms";
    services.support_address = "https://forum.example.test/";
    services.log = Trace::writer(trace);
  }
  // Clears the trace first, so the result holds only the lines of this one id. Queued answers that
  // were not used stay for the next run.
  std::vector<std::string> run(std::string_view id) {
    trace->clear();
    handle_menu_event(services, id);
    return trace->entries();
  }
  std::string path(const fs::path& p) const { return path_to_utf8(p); }
};

using Lines = std::vector<std::string>;

// One row for each action and for ids that must do nothing. No answers are queued, so each dialog
// counts as cancelled and a row with a dialog expects only the dialog's own line.
TEST(MenuEvents, EachIdDoesItsAction) {
  Menu m;
  const std::string clear_temp =
      "dialog Clear Temporary Data|Are you sure you want to clear all replicated asset files "
      "from the temporary directory?|Delete|Cancel";
  const std::string clear_all =
      "dialog Clear Data & Restart|Are you sure you want to clear all settings, cache, and "
      "temporary data?\n\nWarning: The app will restart automatically. Please ensure your work "
      "is saved to avoid any unexpected issues.|Clear and Restart|Cancel";
  // The rows with an empty trace check exact matching: a trailing space, a path that is only the
  // start of a known one, a list position instead of a path, a bare prefix, another spelling and
  // other letter case.
  const struct {
    std::string_view id;
    Lines trace;
  } cases[] = {
      {"new-project", {"pick folder"}},
      {"new-sample-project", {"emit load-sample-project"}},
      {"open-project", {"pick file Virako Pennwick Project vpen"}},
      {"recent-project-/p/one", {R"(emit load-project "/p/one")"}},
      {"recent-project-/p/two", {R"(emit load-project "/p/two")"}},
      {"recent-project-/p/three", {}},
      {"recent-project-/p/two ", {}},
      {"recent-project-/p", {}},
      {"recent-project-0", {}},
      {"recent-project-", {}},
      {"Recent-project-/p/one", {}},
      {"clear-temp-data", {clear_temp}},
      {"clear-data", {clear_all}},
      {"show-system-log", {"open folder " + m.path(m.dir / "logs")}},
      {"open-terms", {"open https://example.test/terms"}},
      {"open-privacy-policy", {"emit open-privacy-policy"}},
      {"open-support", {"open https://forum.example.test/"}},
      {"open-credits", {"emit open-credits"}},
      {"debug-fsm-ui", {"emit open-debug-fsm"}},
      {"debug-legal-manager", {"emit open-debug-legal"}},
      {"open-db-folder", {"open folder " + m.path(m.dir / "data")}},
      {"template-center", {"place 1344x728 at 288,156"}},
      {"template-left", {"place 960x1040 at 0,0"}},
      {"template-right", {"place 960x1040 at 960,0"}},
      {"template-tl", {"place 960x520 at 0,0"}},
      {"template-tr", {"place 960x520 at 960,0"}},
      {"template-bl", {"place 960x520 at 0,520"}},
      {"template-br", {"place 960x520 at 960,520"}},
      {"template-", {}},
      {"template-centre", {}},
      {"Template-center", {}},
      {"NEW-SAMPLE-PROJECT", {}},
      {"New-project", {}},
      {"", {}},
      {"unknown", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(m.run(c.id), c.trace);
  }
}

// An item's id carries the path and not a position, so inserting a project at the front does not
// change what an older id opens.
TEST(MenuEvents, RecentItemsOpenTheirOwnPathWhateverMovedBeforeThem) {
  Menu m;
  {
    auto guard = m.services.recent->projects.lock();
    (*guard)->insert((*guard)->begin(), {"New", "/p/new", {}});
  }
  EXPECT_EQ(m.run("recent-project-/p/one"), Lines{R"(emit load-project "/p/one")"});
  // An exception thrown while the guard is held leaves the list unusable for later locks. The item
  // that opened a moment ago must then do nothing, rather than throw or open anyway.
  try {
    auto guard = m.services.recent->projects.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(m.run("recent-project-/p/one"), Lines{});
}

// Exactly "ja" gives the Japanese texts, while "ja-JP" falls back to English.
TEST(MenuEvents, DialogsFollowTheLanguage) {
  Menu m;
  **m.services.lang->lang.lock() = "ja";
  EXPECT_EQ(m.run("clear-temp-data"),
            Lines{"dialog 一時データの削除|一時フォルダに保存されたアセットの複製データをすべて削"
                  "除しますか？|削除|キャンセル"});
  EXPECT_EQ(m.run("clear-data"),
            Lines{"dialog データの消去と再起動|設定、キャッシュ、およびすべての一時データを消去し"
                  "ますか？\n\n注意：実行するとアプリが自動的に再起動されます。予期せぬ不具合を防"
                  "ぐため、重要な作業が保存されていることを確認してください。|消去して再起動|キャ"
                  "ンセル"});
  **m.services.lang->lang.lock() = "ja-JP";
  // The first 27 characters are "dialog " (7) and the title "Clear Temporary Data" (20), enough to
  // tell the language.
  EXPECT_EQ(m.run("clear-temp-data").at(0).substr(0, 27), "dialog Clear Temporary Data");
}

// The answers carry a path but are not marked as accepted: for file and folder choices the path
// alone decides.
TEST(MenuEvents, PickerAnswersBecomeEvents) {
  Menu m;
  m.dialogs->answers = {{{"/chosen/folder"}, false}};
  EXPECT_EQ(m.run("new-project"),
            (Lines{"pick folder", R"(emit new-project-request "/chosen/folder")"}));
  m.dialogs->answers = {{{"/chosen/book.vpen"}, false}};
  EXPECT_EQ(m.run("open-project"), (Lines{"pick file Virako Pennwick Project vpen",
                                          R"(emit load-project "/chosen/book.vpen")"}));
}

// Goes through the outcomes in turn on one folder, so each step relies on the state the step
// before left on disk.
TEST(MenuEvents, ClearTemporaryData) {
  Menu m;
  const fs::path temp = m.dir / "tmp" / "virako" / "pennwick";
  fs::create_directories(temp / "sample");
  // Cancelled: everything stays.
  m.run("clear-temp-data");
  EXPECT_TRUE(fs::exists(temp / "sample"));
  // Confirmed while the sample project is open: it says so and removes nothing.
  m.sample_open = true;
  // The accepted answer is used up by the notice itself. Had the confirmation been shown instead,
  // this answer would have led to the removal.
  m.dialogs->answers = {{{}, true}};
  const Lines said = m.run("clear-temp-data");
  // A single line shows that the notice replaced the question and did not follow it.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(said[0].starts_with("dialog Clear Temporary Data|The sample project is open"))
      << said[0];
  EXPECT_TRUE(fs::exists(temp / "sample"));
  // Confirmed: the folder goes, and that is logged.
  m.sample_open = false;
  m.dialogs->answers = {{{}, true}};
  const Lines cleared = m.run("clear-temp-data");
  // The two lines are the confirmation dialog and the log line of the removal.
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[1], "INF Successfully cleared temporary directory: " + m.path(temp));
  EXPECT_FALSE(fs::exists(temp));
  // Nothing there: no log line.
  m.dialogs->answers = {{{}, true}};
  EXPECT_EQ(m.run("clear-temp-data").size(), 1u);
}

// Fills the data folder with files on both sides of the rule: .json files directly in it go, while
// the recent list, other file types, subfolders and their content stay.
TEST(MenuEvents, ClearAllDataClearsWhatItSaysAndRestarts) {
  Menu m;
  const fs::path data = m.dir / "data";
  const fs::path temp = m.dir / "tmp" / "virako" / "pennwick";
  fs::create_directories(temp / "copies");
  fs::create_directories(data / "logs");
  fs::create_directories(data / "projects.json");  // a folder, never removed
  for (const char* name : {"app_state.json", ".window-state.json", "settings.json",
                           "recent_projects.json", "statistics.db", "logs/app.log"}) {
    vp::testing::spit(data / name, "x");
  }
  // No answer is queued, so the question is cancelled and the files must survive.
  m.run("clear-data");  // cancelled
  EXPECT_TRUE(fs::exists(data / "settings.json"));

  m.dialogs->answers = {{{}, true}};
  const Lines done = m.run("clear-data");
  // The restart has to be the last line, after all removals.
  EXPECT_EQ(done.back(), "restart");
  EXPECT_NE(std::find(done.begin(), done.end(), "clear browsing data"), done.end());
  EXPECT_FALSE(fs::exists(temp));
  for (const char* gone : {"app_state.json", ".window-state.json", "settings.json"}) {
    EXPECT_FALSE(fs::exists(data / gone)) << gone;
  }
  for (const char* kept :
       {"recent_projects.json", "statistics.db", "logs/app.log", "projects.json"}) {
    EXPECT_TRUE(fs::exists(data / kept)) << kept;
  }
}

// The sample project's own file must survive with its content, while its neighbours go, both a
// sibling in the same parent folder and a folder higher up.
TEST(MenuEvents, ClearAllDataKeepsOnlyTheOpenSampleProjectAndSaysSo) {
  Menu m;
  const fs::path temp = m.dir / "tmp" / "virako" / "pennwick";
  const fs::path sample = temp / "inmemory_projects" / "sampleproject";
  fs::create_directories(temp / "copies");
  fs::create_directories(temp / "inmemory_projects" / "other");
  vp::testing::spit(temp / "copies" / "image.png", "x");
  vp::testing::spit(sample / "project.json.vpen", "{}");
  vp::testing::spit(m.dir / "data" / "settings.json", "{}");
  m.sample_open = true;
  // The first answer confirms the clearing, the second closes the notice about the kept folder.
  m.dialogs->answers = {{{}, true}, {{}, true}};
  const Lines done = m.run("clear-data");
  EXPECT_EQ(vp::testing::slurp(sample / "project.json.vpen"), "{}");
  EXPECT_FALSE(fs::exists(temp / "copies"));
  EXPECT_FALSE(fs::exists(temp / "inmemory_projects" / "other"));
  EXPECT_FALSE(fs::exists(m.dir / "data" / "settings.json"));
  // The two bars at the end come from the empty button labels of a plain message.
  const std::string kept =
      "dialog Clear Data & Restart|The sample project is open, so its folder was kept in the "
      "temporary data. Everything else was cleared.||";
  // Searched for rather than compared by position, since log lines of the clearing may stand
  // around it.
  EXPECT_NE(std::find(done.begin(), done.end(), kept), done.end());
  EXPECT_EQ(done.back(), "restart");
}

// Covers both logged failures, and checks that the log folder's opening fails without a log line.
TEST(MenuEvents, DataFolderFailuresAreLogged) {
  Menu m;
  m.open_fails = true;
  EXPECT_EQ(m.run("open-db-folder"),
            (Lines{"open folder " + m.path(m.dir / "data"),
                   "ERR Failed to open app data folder: no file manager"}));
  EXPECT_EQ(m.run("show-system-log"), Lines{"open folder " + m.path(m.dir / "logs")});
  // With the folder unresolved nothing is opened, so the error is the only line.
  m.services.app_data_dir = []() -> Result<fs::path> { return fail("no home"); };
  EXPECT_EQ(m.run("open-db-folder"), Lines{"ERR Could not resolve app data directory"});
}

TEST(MenuEvents, NoWindowOrMonitorPlacesNothing) {
  Menu m;
  m.area.reset();
  EXPECT_EQ(m.run("template-center"), Lines{});
}

// No minimum is passed, so sizes are the plain scaled values. Fractions of a pixel are dropped:
// 1919 × 0.5 = 959.5 gives 959 for both size and offset. A monitor left of the main one has
// negative coordinates: -1280 + 1280 × 0.15 = -1088.
TEST(LayoutTemplates, WorkAreasToRectangles) {
  const struct {
    WorkArea area;
    std::string_view id;
    WindowPlacement placed;
  } cases[] = {
      {{0, 0, 1920, 1040}, "template-center", {288, 156, 1344, 728}},
      {{0, 0, 1920, 1040}, "template-right", {960, 0, 960, 1040}},
      // 1400 × 0.7 lies just below 980 in double precision.
      {{0, 0, 2560, 1400}, "template-center", {384, 210, 1792, 979}},
      {{0, 0, 1919, 1039}, "template-br", {959, 519, 959, 519}},
      {{0, 0, 1919, 1039}, "template-left", {0, 0, 959, 1039}},
      {{-1280, 0, 1280, 1024}, "template-tr", {-640, 0, 640, 512}},
      {{-1280, 0, 1280, 1024}, "template-center", {-1088, 153, 896, 716}},
      {{100, 50, 800, 600}, "template-bl", {100, 350, 400, 300}},
      {{100, 50, 800, 600}, "template-tl", {100, 50, 400, 300}},
      {{0, 0, 0, 0}, "template-center", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        fmt::format("{} on {}x{} at {},{}", c.id, c.area.width, c.area.height, c.area.x, c.area.y));
    auto index = layout_template_index(c.id);
    // Stops here for an unknown id, because the next line dereferences the index.
    ASSERT_TRUE(index);
    EXPECT_EQ(compute_layout_template(c.area, *index), c.placed);
  }
}

// The minimum enlarges each axis on its own. On the 1920x1040 area the bottom-right window keeps
// its width of 960 but grows from 520 to 600 in height, so its top moves from 520 up to 440.
TEST(LayoutTemplates, TheWindowsMinimumStaysOnTheScreen) {
  const MinimumSize minimum{800, 600};
  const struct {
    WorkArea area;
    std::string_view id;
    WindowPlacement placed;
  } cases[] = {
      {{0, 0, 1400, 900}, "template-br", {600, 300, 800, 600}},
      {{0, 0, 1400, 900}, "template-tr", {600, 0, 800, 600}},
      {{0, 0, 1400, 900}, "template-bl", {0, 300, 800, 600}},
      {{0, 0, 1400, 900}, "template-right", {600, 0, 800, 900}},
      {{0, 0, 1400, 900}, "template-left", {0, 0, 800, 900}},
      {{0, 0, 1920, 1040}, "template-br", {960, 440, 960, 600}},
      {{-1280, 100, 1280, 800}, "template-br", {-800, 300, 800, 600}},
      // A screen smaller than the minimum: the window starts at its corner.
      {{0, 0, 640, 480}, "template-br", {0, 0, 640, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        fmt::format("{} on {}x{} at {},{}", c.id, c.area.width, c.area.height, c.area.x, c.area.y));
    auto index = layout_template_index(c.id);
    ASSERT_TRUE(index);
    EXPECT_EQ(compute_layout_template(c.area, *index, minimum), c.placed);
  }
  // The same case as the first row, now through the handler, which shows that the minimum in the
  // services reaches the calculation.
  Menu m;
  m.area = WorkArea{0, 0, 1400, 900};
  m.services.main_minimum = minimum;
  EXPECT_EQ(m.run("template-br"), Lines{"place 800x600 at 600,300"});
}

}  // namespace
}  // namespace vp::app::state
