/*
 * Runs a TaskManager on real threads and checks what it logs, streams to a task's channel, counts
 * and releases. The tests hand work to start_task and steer it with latches, atomic flags or the
 * cancellation token, so that a chosen moment is reached before the next step. Where tasks ran,
 * their log lines and event texts are compared after wait_until_idle has returned true, since they
 * are written from other threads. The first test needs no manager: it compares the JSON form of
 * the events directly.
 */
#include "workflow/task_manager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <limits>

#include "runtime/timer.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::LogLine;
using testing::LogRecorder;

// Collects the events of one task as the interface would receive them.
class EventSink {
 public:
  // The returned function keeps a pointer to this sink, so the sink must outlive the tasks that
  // write to it. The tests declare it before the manager, which is therefore destroyed first.
  TaskEventChannel channel() {
    return [this](std::string text) -> Status {
      std::lock_guard lock(mutex_);
      texts_.push_back(std::move(text));
      return {};
    };
  }
  // Returns a copy made under the lock, so a caller can compare it while a task may still be
  // adding events.
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

TEST(TaskEventTest, JsonFormsFollowTheTable) {
  // The whole text is compared, so key order counts as well. The progress 0.1F must come out as
  // 0.1, not as its widened double 0.10000000149011612, and NaN and infinity become null because
  // JSON has no number for them.
  const std::vector<std::pair<TaskEvent, std::string>> table = {
      {TaskStarted{"id-1", "export"},
       R"({"type":"Started","payload":{"task_id":"id-1","name":"export"}})"},
      {TaskProgress{0.1F, "half"},
       R"({"type":"Progress","payload":{"progress":0.1,"message":"half"}})"},
      {TaskProgress{1.0F, "done"},
       R"({"type":"Progress","payload":{"progress":1.0,"message":"done"}})"},
      {TaskProgress{std::numeric_limits<float>::quiet_NaN(), "?"},
       R"({"type":"Progress","payload":{"progress":null,"message":"?"}})"},
      {TaskProgress{std::numeric_limits<float>::infinity(), "?"},
       R"({"type":"Progress","payload":{"progress":null,"message":"?"}})"},
      {TaskData{nlohmann::ordered_json{{"rows", 3}}},
       R"({"type":"Data","payload":{"data":{"rows":3}}})"},
      {TaskData{nullptr}, R"({"type":"Data","payload":{"data":null}})"},
      {TaskSucceeded{"Task completed successfully"},
       R"({"type":"Success","payload":{"message":"Task completed successfully"}})"},
      {TaskFailed{"disk full"}, R"({"type":"Error","payload":{"message":"disk full"}})"},
      {TaskCancelled{}, R"({"type":"Cancelled"})"},
  };
  for (const auto& [event, expected] : table) {
    EXPECT_EQ(task_event_json(event).dump(), expected);
  }
}

struct OutcomeCase {
  const char* label;
  bool succeed;
  // When set, cancel_all_tasks runs while the work is held inside its body. The work then still
  // returns its failure, but the row expects the outcome to be a cancellation, not an error.
  bool cancel_first;
  LogLine line;  // with "<id>" standing for the task id
  std::string last_event;
};

TEST(TaskManagerTest, EachOutcomeIsLoggedAndStreamed) {
  const std::vector<OutcomeCase> table = {
      {"success",
       true,
       false,
       {logging::LogLevel::Info, logging::LogCode::AppTaskSuccess,
        "[TaskManager] Task success: job (ID: <id>)"},
       R"({"type":"Success","payload":{"message":"Task completed successfully"}})"},
      {"error",
       false,
       false,
       {logging::LogLevel::Error, logging::LogCode::AppTaskError,
        "[TaskManager] Task error: job (ID: <id>) - no space left"},
       R"({"type":"Error","payload":{"message":"no space left"}})"},
      {"error while cancelled",
       false,
       true,
       {logging::LogLevel::Warn, logging::LogCode::AppTaskCancelled,
        "[TaskManager] Task cancelled: job (ID: <id>)"},
       R"({"type":"Cancelled"})"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.label);
    LogRecorder log;
    EventSink sink;
    // Built anew for each row, so the permit count and the recorded lines of one outcome cannot
    // affect the next.
    TaskManager manager(4, log.writer());
    // The two latches form a handshake: entered shows that the body is running, and go holds it
    // there until the test has cancelled or decided not to.
    std::latch entered(1);
    std::latch go(1);
    const bool succeed = row.succeed;
    const std::string id = manager.start_task(
        "job",
        [&entered, &go, succeed](const runtime::CancellationToken&,
                                 const TaskReporter& reporter) -> Status {
          entered.count_down();
          go.wait();
          // The cancelled row expects this event too: progress reported after the cancellation
          // still reaches the channel.
          reporter.progress(0.5F, "halfway");
          if (succeed) return {};
          return fail("no space left");
        },
        sink.channel());
    entered.wait();  // the work is running: cancellation reaches it through its token
    if (row.cancel_first) {
      manager.cancel_all_tasks();
    }
    go.count_down();
    ASSERT_TRUE(manager.wait_until_idle(testing::kGiveUp));

    LogLine expected = row.line;
    // The 4 is the length of "<id>". Every row's message must contain that mark, otherwise find
    // gives npos and replace throws.
    expected.message.replace(expected.message.find("<id>"), 4, id);
    auto lines = log.lines();
    // The order of the two lines is fixed, because the work cannot end and log its own line until
    // go opens, after cancel_all_tasks has returned.
    if (row.cancel_first) {
      ASSERT_EQ(lines.size(), 2U);
      EXPECT_EQ(lines[0].message,
                "[TaskManager] System cancelling all tasks: job (ID: " + id + ")");
      EXPECT_EQ(lines[0].code, logging::LogCode::AppTaskCancelled);
      EXPECT_EQ(lines[0].level, logging::LogLevel::Info);
      EXPECT_EQ(lines[1], expected);
    } else {
      EXPECT_EQ(lines, std::vector<LogLine>{expected});
    }
    EXPECT_EQ(sink.texts(),
              (std::vector<std::string>{
                  R"({"type":"Started","payload":{"task_id":")" + id + R"(","name":"job"}})",
                  R"({"type":"Progress","payload":{"progress":0.5,"message":"halfway"}})",
                  row.last_event}));
    EXPECT_EQ(manager.task_count(), 0U);
    EXPECT_EQ(manager.available_permits(), 4U);
  }
}

// A byte that is not UTF-8 in a task's texts must not cost the interface an
// event: every event still arrives, the byte written as U+FFFD.
TEST(TaskManagerTest, EventsWithBytesThatAreNotUtf8StillArrive) {
  EventSink sink;
  TaskManager manager(1, LogWriter{});
  const std::string id = manager.start_task(
      "job\xff",
      [](const runtime::CancellationToken&, const TaskReporter& reporter) -> Status {
        reporter.progress(0.5F, "half\xff");
        // The space ends the hex escape; a hex digit directly after \xff would be read as part of
        // it.
        return fail("disk\xff full");
      },
      sink.channel());
  ASSERT_TRUE(manager.wait_until_idle(testing::kGiveUp));
  // Raw strings do not process escapes, so the expected texts with the replacement bytes EF BF BD
  // use ordinary literals.
  EXPECT_EQ(
      sink.texts(),
      (std::vector<std::string>{
          R"({"type":"Started","payload":{"task_id":")" + id + "\",\"name\":\"job\xEF\xBF\xBD\"}}",
          "{\"type\":\"Progress\",\"payload\":{\"progress\":0.5,\"message\":\"half\xEF\xBF\xBD\"}}",
          "{\"type\":\"Error\",\"payload\":{\"message\":\"disk\xEF\xBF\xBD full\"}}"}));
}

TEST(TaskManagerTest, AFifthTaskWaitsForAPermitAndRunsWhenOneIsReleased) {
  TaskManager manager(4, LogWriter{});
  std::atomic<int> working{0};
  std::atomic<int> most{0};
  std::atomic<int> started{0};
  // A latch can be neither copied nor moved, so the five are built in place, one per task, to let
  // each task be released separately.
  std::array<std::latch, 5> gates{std::latch(1), std::latch(1), std::latch(1), std::latch(1),
                                  std::latch(1)};
  // The index is captured by value because the parameter is gone once work_for returns; the
  // counters and gates are shared by reference.
  auto work_for = [&](int index) {
    return [&, index](const runtime::CancellationToken&, const TaskReporter&) -> Status {
      ++started;
      const int now = ++working;
      int seen = most;
      // Raises most to now unless it is already as high. With now 3 and seen 2, if another thread
      // stores 4 first, the exchange fails, seen becomes 4 and the loop ends.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      gates[static_cast<std::size_t>(index)].wait();
      // Counted down before the work returns, so a task that takes over the permit does not find
      // this one still counted.
      --working;
      return {};
    };
  };
  for (int i = 0; i < 4; ++i) manager.start_task("t" + std::to_string(i), work_for(i));
  // All four must be inside their work before the fifth is started, or the fifth could take one of
  // the permits.
  ASSERT_TRUE(eventually([&] { return started == 4; }));
  manager.start_task("fifth", work_for(4));
  // The thread count includes a task that is still waiting for its permit, so it reaches 5 while
  // started stays at 4.
  ASSERT_TRUE(eventually([&] { return manager.running_threads() == 5U; }));
  // Gives a wrongly admitted fifth task time to show itself. Too short a pause could miss that
  // mistake but cannot fail a correct run.
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(started.load(), 4);  // still waiting for a permit
  EXPECT_EQ(manager.available_permits(), 0U);
  EXPECT_EQ(manager.task_count(), 5U);

  // Lets just one task finish, so the fifth start that follows comes from a single released
  // permit.
  gates[2].count_down();
  ASSERT_TRUE(eventually([&] { return started == 5; }));
  for (auto& gate : gates) {
    if (gate.try_wait()) continue;
    gate.count_down();
  }
  ASSERT_TRUE(manager.wait_until_idle(testing::kGiveUp));
  EXPECT_EQ(most.load(), 4);
  EXPECT_EQ(manager.task_count(), 0U);
}

TEST(TaskManagerTest, CancelAllEmptiesTheTableAtOnceAndSkipsWorkStillWaitingForAPermit) {
  LogRecorder log;
  EventSink waiting_sink;
  TaskManager manager(1, log.writer());
  std::atomic<bool> ran_second{false};
  const std::string first = manager.start_task(
      "first", [](const runtime::CancellationToken& token, const TaskReporter&) -> Status {
        // Ends early when the token is cancelled. The 10 seconds are below the 20 of kGiveUp, so
        // an unheeded cancellation shows up as a wrong outcome.
        runtime::sleep_for(10s, token.stop_token());
        return token.is_cancelled() ? fail("stopped") : Status{};
      });
  // The first task must hold the single permit before the second starts, otherwise the second
  // could run.
  ASSERT_TRUE(eventually([&] { return manager.available_permits() == 0U; }));
  const std::string second = manager.start_task(
      "second",
      [&ran_second](const runtime::CancellationToken&, const TaskReporter&) -> Status {
        ran_second = true;
        return {};
      },
      waiting_sink.channel());
  ASSERT_TRUE(eventually([&] { return manager.running_threads() == 2U; }));

  manager.cancel_all_tasks();
  // Checked before waiting for idle: the cancel call itself empties the table, not the tasks as
  // they end.
  EXPECT_EQ(manager.task_count(), 0U);
  ASSERT_TRUE(manager.wait_until_idle(testing::kGiveUp));
  EXPECT_FALSE(ran_second.load());
  EXPECT_EQ(waiting_sink.texts().back(), R"({"type":"Cancelled"})");

  // The cancelling lines come in start order; each task's own line may come
  // between them, as its work ends as soon as its token is cancelled.
  std::vector<std::string> cancelling;
  std::vector<std::string> ends;
  for (const auto& line : log.lines()) {
    (line.message.starts_with("[TaskManager] System") ? cancelling : ends).push_back(line.message);
  }
  EXPECT_EQ(cancelling,
            (std::vector<std::string>{
                "[TaskManager] System cancelling all tasks: first (ID: " + first + ")",
                "[TaskManager] System cancelling all tasks: second (ID: " + second + ")"}));
  // The two tasks end on their own threads in either order, so their lines are sorted before the
  // comparison.
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<std::string>{
                      "[TaskManager] Task cancelled: first (ID: " + first + ")",
                      "[TaskManager] Task cancelled: second (ID: " + second + ")"}));
}

TEST(TaskManagerTest, CancelAllOnAnEmptyManagerLogsNothing) {
  LogRecorder log;
  TaskManager manager(4, log.writer());
  // Goes through the free function, where the other tests call the member.
  cancel_all_tasks(manager);
  EXPECT_TRUE(log.lines().empty());
}

TEST(TaskManagerTest, ThrowingWorkIsReportedAsAnErrorAndGivesItsPermitBack) {
  LogRecorder log;
  TaskManager manager(1, log.writer());
  // The exception's text takes the place of a returned failure message, and the single permit
  // makes a lost one visible as a count of 0.
  const std::string id = manager.start_task(
      "thrower", [](const runtime::CancellationToken&, const TaskReporter&) -> Status {
        throw std::runtime_error("bad input");
      });
  ASSERT_TRUE(manager.wait_until_idle(testing::kGiveUp));
  EXPECT_EQ(
      log.lines(),
      (std::vector<LogLine>{{logging::LogLevel::Error, logging::LogCode::AppTaskError,
                             "[TaskManager] Task error: thrower (ID: " + id + ") - bad input"}}));
  EXPECT_EQ(manager.available_permits(), 1U);
}

TEST(TaskManagerTest, DestroyingTheManagerCancelsAndWaitsForItsTasks) {
  std::atomic<bool> began{false};
  // Both flags live outside the block so they can still be read once the manager is gone.
  std::atomic<bool> ended{false};
  {
    TaskManager manager(2, LogWriter{});
    manager.start_task(
        "long", [&began, &ended](const runtime::CancellationToken& token, const TaskReporter&) {
          began = true;
          runtime::sleep_for(10s, token.stop_token());
          ended = true;
          return Status{};
        });
    // Holding the permit is not yet running: a task cancelled between the two
    // never starts its work, by design.
    ASSERT_TRUE(eventually([&] { return began.load(); }));
  }
  // The flag is set after the sleep, so finding it true here shows that the destructor waited for
  // the work to finish.
  EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace vp::workflow
