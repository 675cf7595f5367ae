/*
 * Checks automatic export from the interval arithmetic up to the threads that run it. The plan
 * tests write a convert.json into a temporary project, call trigger_exports directly with a fixed
 * clock and an in-memory history, and compare log lines, files and history rows. The thread tests
 * use a project of their own and a log callback that can slow a task down, so that the exit's wait
 * ends at a known point of the run.
 */
#include "interchange/export/auto_export.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "interchange/export/test_support.hpp"

namespace vp::interchange {
namespace {

namespace fs = std::filesystem;
using testing::ExportProject;
using testing::text_doc;

// Calls interval_holds_back with a start of 10,000,000 ms and success times around it. The edge is
// at five minutes: 299,999 ms earlier is 4 whole minutes and held back, 300,000 ms earlier is free
// to run.
TEST(IntervalHoldsBack, Table) {
  constexpr std::int64_t start = 10'000'000;
  constexpr std::int64_t minute = 60'000;
  struct Case {
    std::optional<std::uint32_t> interval;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> held_back;  // elapsed minutes when skipped
  };
  const Case cases[] = {
      {std::nullopt, start - 1, std::nullopt},  // no interval
      {0, start - 1, std::nullopt},             // 0 is no interval
      {5, std::nullopt, std::nullopt},          // no history
      {5, 0, std::nullopt},                     // 0 counts as no history
      {5, -7, std::nullopt},                    // nor does a negative time
      {5, start - 5 * minute + 1, 4},           // a millisecond short
      {5, start - 5 * minute, std::nullopt},    // exactly five minutes
      {5, start - 90 * minute, std::nullopt},   // long ago
      {5, start + 3 * minute, -3},              // later than the start
      {5, start, 0},                            // just now
      {4294967295u, start - 1, 0},              // the largest interval
  };
  for (const auto& c : cases) {
    // Prints the interval and last time of a failing row; 99 and -1 stand for "none", as an empty
    // optional has no value to print.
    EXPECT_EQ(interval_holds_back(c.interval, c.last, start), c.held_back)
        << c.interval.value_or(99) << " " << c.last.value_or(-1);
  }
}

// Runs one folder through several project files. Only a file with a text id and a text version
// gives its id; the cases with no file, a wrong type, a missing id or broken JSON must return the
// folder path.
TEST(ExportHistoryProjectId, FromTheProjectFileElseTheFolder) {
  vp::testing::TempDir dir{"vp_export_pid"};
  const std::string root = path_to_utf8(dir.path());
  struct Case {
    const char* file;  // null: no project file
    std::string id;
  };
  const Case cases[] = {
      {nullptr, root},
      {R"({"id":"p-1","version":"1.0.0"})", "p-1"},
      {R"({"id":"p-1","version":3})", root},  // the version must be a text
      {R"({"version":"1.0.0"})", root},
      {R"({"id":5,"version":"1.0.0"})", root},
      {"{", root},
  };
  for (const auto& c : cases) {
    // Cleared before each case, so the row without a file does not see the file of the row before.
    fs::remove(dir / "project.json.vpen");
    if (c.file) vp::testing::spit(dir / "project.json.vpen", c.file);
    EXPECT_EQ(export_history_project_id(root), c.id) << (c.file ? c.file : "none");
  }
}

// Approves one folder for one project, then asks with other spellings, another project and the
// parent folder. The project folders need not exist, since keys are also made for paths that are
// not there.
TEST(ExportFolderApprovals, RemembersFoldersPerProject) {
  vp::testing::TempDir dir{"vp_export_approvals"};
  fs::create_directories(dir / "out");
  const std::string out = path_to_utf8(dir / "out");
  // The "app" folder is not created here, so the first approve has to make it.
  ExportFolderApprovals approvals(dir / "app" / std::string(kExportFoldersFile));
  EXPECT_FALSE(approvals.is_approved("/p/one", out));
  ASSERT_TRUE(approvals.approve("/p/one", out));
  ASSERT_TRUE(approvals.approve("/p/one", out + "/"));  // the same folder again
  // The "/./" ending must reduce to the same key as the plain path that was approved.
  EXPECT_TRUE(approvals.is_approved("/p/one", out + "/./"));
  EXPECT_FALSE(approvals.is_approved("/p/two", out));
  // Approval covers the named folder only: the folder above it stays refused.
  EXPECT_FALSE(approvals.is_approved("/p/one", path_to_utf8(dir.path())));
  // A second instance reads what the first wrote.
  ExportFolderApprovals again(dir / "app" / std::string(kExportFoldersFile));
  EXPECT_TRUE(again.is_approved("/p/one", out));
}

// A project with two binds whose texts tell them apart: an export holding "一" came from b1, one
// holding "二" from b2. History, approvals, log and clock belong to the fixture and are handed to
// each job, so a test can run several jobs in a row and see what the earlier ones left behind.
class TriggerExports : public ::testing::Test {
 protected:
  TriggerExports() {
    // Both states used here, wip and ready, are among the defaults, so plans that list no states
    // still export these nodes.
    project_.bind("b1", {{"n1", "wip"}});
    project_.bind("b2", {{"n2", "ready"}});
    project_.node("n1", text_doc({"一"}));
    project_.node("n2", text_doc({"二"}));
    vp::testing::spit(project_.path("project.json.vpen"), R"({"id":"proj","version":"1.0.0"})");
  }

  void plans(const std::string& cards) {
    fs::create_directories(project_.path("config"));
    vp::testing::spit(project_.path("config/convert.json"), "{\"cards\":[" + cards + "]}");
  }

  // The callbacks capture the fixture, which works because trigger_exports runs on the test's own
  // thread and returns before the fixture goes away.
  AutoExportJob job(std::string hook, std::optional<std::string> bind = std::nullopt) {
    return AutoExportJob{.hook = std::move(hook),
                         .project_root = project_.root(),
                         .active_bind_id = std::move(bind),
                         .history = history_,
                         .approvals = approvals_,
                         .log = [this](logging::LogLevel, logging::LogCode,
                                       std::string_view text) { log_.emplace_back(text); },
                         .clock = [this] { return now_; }};
  }

  std::vector<std::string> task_lines() const {
    std::vector<std::string> out;
    // The export itself also gets the job's log, so only lines with the task's tag are compared.
    for (const auto& l : log_) {
      if (l.starts_with("trigger_exports[")) out.push_back(l);
    }
    return out;
  }

  // `extra` is pasted in front of the options key, so it must end with a comma. The id doubles as
  // the name, which makes the output file "<id>.txt".
  static std::string plan(const std::string& id, const std::string& extra,
                          const std::string& options = "{}") {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","format":"txt","target":"project",)" +
           extra + R"("options":)" + options + "}";
  }

  ExportProject project_;
  std::shared_ptr<InMemoryExportHistory> history_ = std::make_shared<InMemoryExportHistory>();
  vp::testing::TempDir app_{"vp_export_app"};
  std::shared_ptr<ExportFolderApprovals> approvals_ =
      std::make_shared<ExportFolderApprovals>(app_ / "export_folders.json");
  std::vector<std::string> log_;
  // Milliseconds, and large enough that times some minutes earlier stay above zero; zero or less
  // would count as no history.
  std::int64_t now_ = 1'000'000'000;
};

TEST_F(TriggerExports, AozoraPlansWriteTheirNotesUnlessTurnedOff) {
  const auto aozora = [](const std::string& id, const std::string& options) {
    return R"({"id":")" + id + R"(","name":")" + id +
           R"(","format":"aozora","target":"project","trigger":"on_exit","options":)" + options +
           "}";
  };
  // The first plan leaves aozoraNotes out, which must act like true; the second turns it off and
  // must write the bare text.
  plans(aozora("on", "{}") + "," + aozora("off", R"({"aozoraNotes":false})"));
  trigger_exports(job("on_exit", "b1"));
  EXPECT_TRUE(vp::testing::slurp(project_.path("exports/on.txt"))
                  .starts_with("-------------------------------------------------------\n"
                               "【テキスト中に現れる記号について】"));
  EXPECT_EQ(vp::testing::slurp(project_.path("exports/off.txt")), "一");
}

TEST_F(TriggerExports, RunsThePlansOfTheHookAndRecordsThem) {
  // Plan b differs from the hook only in case and c names another hook, so four of the six plans
  // start. Plan e names a bind that does not exist, and its failure must not keep f from running.
  // Plan f has an empty bind and an empty file name, which fall back to the active bind b1 and to
  // the plan's name.
  plans(plan("a", R"("trigger":"on_save","targetBindId":"b2",)") + "," +
        plan("b", R"("trigger":"ON_SAVE",)") + "," + plan("c", R"("trigger":"on_exit",)") + "," +
        plan("d", R"("trigger":"on_save",)") + "," +
        plan("e", R"("trigger":"on_save","targetBindId":"nope",)") + "," +
        plan("f", R"("trigger":"on_save","targetBindId":"",)", R"({"fileName":""})"));
  trigger_exports(job("on_save", "b1"));
  const std::string root = project_.root();
  const std::vector<std::string> expected{
      "trigger_exports[on_save]: Starting 4 plan(s)",
      "trigger_exports[on_save]: Running plan 'a' (bind: b2)",
      "trigger_exports[on_save]: Plan 'a' succeeded: " + root + "/exports/a.txt",
      "trigger_exports[on_save]: Running plan 'd' (bind: b1)",
      "trigger_exports[on_save]: Plan 'd' succeeded: " + root + "/exports/d.txt",
      "trigger_exports[on_save]: Running plan 'e' (bind: nope)",
      "trigger_exports[on_save]: Plan 'e' failed: Bind file not found: nope",
      "trigger_exports[on_save]: Running plan 'f' (bind: b1)",
      "trigger_exports[on_save]: Plan 'f' succeeded: " + root + "/exports/f.txt",
      "trigger_exports[on_save]: All exports completed",
  };
  EXPECT_EQ(task_lines(), expected);
  EXPECT_EQ(vp::testing::slurp(project_.path("exports/a.txt")), "二");
  EXPECT_EQ(vp::testing::slurp(project_.path("exports/d.txt")), "一");
  // Plan e has no row, since only successes are recorded. The project part is the id from the
  // project file, not the folder.
  const std::vector<ExportSuccess> rows{{"a", "proj", "on_save", now_},
                                        {"d", "proj", "on_save", now_},
                                        {"f", "proj", "on_save", now_}};
  EXPECT_EQ(history_->rows(), rows);
}

TEST_F(TriggerExports, IntervalsNoBindAndBrokenPlanFiles) {
  plans(plan("a", R"("trigger":"on_exit","autoExportIntervalMin":5,)") + "," +
        plan("b", R"("trigger":"on_exit",)"));
  (void)history_->record_export_success({"a", "proj", "manual", now_ - 4 * 60'000});
  // Plan a succeeded 240,000 ms ago, which is 4 minutes and under its limit of 5; that the earlier
  // run was a manual one makes no difference. Plan b has no interval but no bind either, so it is
  // skipped for another reason.
  trigger_exports(job("on_exit"));
  const std::vector<std::string> expected{
      "trigger_exports[on_exit]: Starting 2 plan(s)",
      "trigger_exports[on_exit]: Plan 'a' skipped because interval limit (5 min) has not passed "
      "yet. (Elapsed: 4 min)",
      "trigger_exports[on_exit]: Plan 'b' has no targetBindId and no active bind, skipping",
      "trigger_exports[on_exit]: All exports completed",
  };
  EXPECT_EQ(task_lines(), expected);

  // Without history the interval is not checked.
  log_.clear();
  auto no_history = job("on_exit", "b1");
  // The same recent success would hold plan a back if the history were still there to ask.
  no_history.history = nullptr;
  trigger_exports(no_history);
  EXPECT_TRUE(fs::exists(project_.path("exports/a.txt")));

  log_.clear();
  // The card has an id but no name. Column 20 in the expected message is the brace that closes the
  // card, where the missing field is noticed.
  vp::testing::spit(project_.path("config/convert.json"), R"({"cards":[{"id":"x"}]})");
  trigger_exports(job("on_exit", "b1"));
  EXPECT_EQ(task_lines(), std::vector<std::string>{
                              "trigger_exports[on_exit]: Failed to load convert.json: Failed to "
                              "parse convert.json: missing field `name` at line 1 column 20"});
  log_.clear();
  // A project without the settings file has no plans, which is not an error: not a single task
  // line is logged.
  fs::remove(project_.path("config/convert.json"));
  trigger_exports(job("on_exit", "b1"));
  EXPECT_TRUE(task_lines().empty());
}

// Plan ids are only unique within a project: another project's recent
// success of a plan with the same id does not hold this project's plan back.
TEST_F(TriggerExports, IntervalsCountOnlyThisProjectsSuccesses) {
  plans(plan("a", R"("trigger":"on_save","autoExportIntervalMin":5,)"));
  (void)history_->record_export_success({"a", "other", "on_save", now_ - 60'000});
  // The other project's success is one minute old and would hold the plan back if the query went
  // by plan id alone.
  trigger_exports(job("on_save", "b1"));
  EXPECT_EQ(vp::testing::slurp(project_.path("exports/a.txt")), "一");
  auto last = history_->last_export_success_at("a", "proj");
  ASSERT_TRUE(last);
  // The stored time is the clock's value from this run, so the next check measures from here.
  EXPECT_EQ(*last, now_);

  // This project's own success now holds the plan back.
  fs::remove(project_.path("exports/a.txt"));
  // One minute later is 1 whole minute, under the limit of 5, so the deleted file must not come
  // back.
  now_ += 60'000;
  trigger_exports(job("on_save", "b1"));
  EXPECT_FALSE(fs::exists(project_.path("exports/a.txt")));
}

TEST_F(TriggerExports, ServerAndUnchosenLocalFolders) {
  vp::testing::TempDir outside{"vp_export_outside"};
  const std::string folder = path_to_utf8(outside.path());
  // The server plan comes first and fails, which also shows that the local plan after it still
  // runs.
  plans(R"({"id":"srv","name":"srv","format":"txt","target":"server","trigger":"on_save",)"
        R"("options":{}},{"id":"loc","name":"loc","format":"txt","target":"local",)"
        R"("trigger":"on_save","options":{"localPath":")" +
        folder + R"("}})");
  trigger_exports(job("on_save", "b1"));
  // Without an approval nothing may reach the outside folder, yet the text is still exported, into
  // the project's own folder.
  EXPECT_FALSE(fs::exists(outside / "loc.txt"));
  EXPECT_TRUE(fs::exists(project_.path("exports/loc.txt")));
  const auto lines = task_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "trigger_exports[on_save]: Plan 'srv' failed: Export target 'server' is not "
                      "supported; choose the project or a local folder"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "trigger_exports[on_save]: Plan 'loc' writes into the project's exports "
                      "folder: the folder " +
                          folder + " was not chosen on this machine for this project"),
            lines.end());

  // The jobs share this approvals object, so the same plan goes to the outside folder on the next
  // run with no other change.
  ASSERT_TRUE(approvals_->approve(project_.root(), folder));
  trigger_exports(job("on_save", "b1"));
  EXPECT_EQ(vp::testing::slurp(outside / "loc.txt"), "一");
}

// An on_exit plan in a project of its own, and the log of the tasks run there.
struct ExitExport {
  ExitExport() {
    project.bind("b1", {{"n1", "wip"}});
    project.node("n1", text_doc({"終"}));
    fs::create_directories(project.path("config"));
    vp::testing::spit(project.path("config/convert.json"),
                      R"({"cards":[{"id":"p","name":"p","format":"txt","target":"project",)"
                      R"("trigger":"on_exit","options":{}}]})");
  }
  // History and approvals stay empty, so no interval applies and no rows are written.
  AutoExportJob job(ExportLog log) {
    return AutoExportJob{.hook = "on_exit",
                         .project_root = project.root(),
                         .active_bind_id = "b1",
                         .log = std::move(log)};
  }
  std::vector<std::string> export_files() {
    std::vector<std::string> names;
    // With the error code a missing exports folder yields an empty list instead of an exception,
    // which the stop test below relies on.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(project.path("exports"), ec)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  ExportProject project;
};

TEST(AutoExportTasks, TheExitWaitsForARunningExport) {
  ExitExport fx;
  AutoExportTasks tasks;
  tasks.start(fx.job([](logging::LogLevel, logging::LogCode, std::string_view) {}));
  // Sixty seconds is only the upper bound; finish returns as soon as the task has ended. True
  // means that it ended by itself before any stop request.
  EXPECT_TRUE(tasks.finish(std::chrono::seconds(60)));
  EXPECT_EQ(tasks.running(), 0u);
  EXPECT_EQ(vp::testing::slurp(fx.project.path("exports/p.txt")), "終");
}

// An export still at work when the wait ends is stopped before its plan writes
// anything and joined: when the exit returns no task is left to write into a
// closing program, and no half-written file is left behind.
TEST(AutoExportTasks, AnExportPastTheExitsWaitIsStoppedAndJoined) {
  ExitExport fx;
  // Declared before `tasks`, so it is destroyed after it: the threads are joined before the log
  // they write to goes away.
  struct Log {
    std::mutex mutex;
    std::condition_variable entered;
    bool started = false;
    std::vector<std::string> lines;
  } log;
  AutoExportTasks tasks;
  tasks.start(fx.job([&log](logging::LogLevel, logging::LogCode, std::string_view text) {
    std::unique_lock lock(log.mutex);
    log.lines.emplace_back(text);
    // Only the line that follows the plan selection causes the delay, so the task is caught before
    // its first stop check.
    if (!text.ends_with("Starting 1 plan(s)")) return;
    log.started = true;
    log.entered.notify_all();
    // A slow export: the exit's wait ends while this task is still at work.
    std::condition_variable never;
    // With a predicate that stays false this is a 100 ms pause. Waiting on the log's lock releases
    // the mutex, so the test thread can see `started` meanwhile.
    never.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
  }));
  {
    std::unique_lock lock(log.mutex);
    // Waits until the task is inside its pause; finishing earlier could catch it before it had
    // logged anything.
    ASSERT_TRUE(log.entered.wait_for(lock, std::chrono::seconds(60), [&] { return log.started; }));
  }
  // False because the task is still pausing when the zero wait ends. The stop request arrives
  // during the pause, and the join lasts until the task has seen it.
  EXPECT_FALSE(tasks.finish(std::chrono::milliseconds(0)));
  EXPECT_EQ(tasks.running(), 0u);
  {
    std::lock_guard lock(log.mutex);
    ASSERT_FALSE(log.lines.empty());
    // The stop check at the head of the plan loop wrote this line, and the task returned without
    // the closing "All exports completed".
    EXPECT_EQ(log.lines.back(),
              "trigger_exports[on_exit]: Stopped before plan 'p': the program is closing");
  }
  EXPECT_EQ(fx.export_files(), std::vector<std::string>{});

  // Nothing starts once the exit has waited.
  tasks.start(fx.job([&log](logging::LogLevel, logging::LogCode, std::string_view text) {
    std::lock_guard lock(log.mutex);
    log.lines.emplace_back(text);
  }));
  // A refused job is logged by start itself on the calling thread, so there is nothing to wait for
  // here.
  EXPECT_EQ(tasks.running(), 0u);
  // Locked only after start has returned: its log callback takes this mutex on the same thread,
  // and holding it earlier would deadlock.
  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.lines.back(), "trigger_exports[on_exit]: not run: the program is closing");
  EXPECT_EQ(fx.export_files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vp::interchange
