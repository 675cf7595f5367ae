/*
 * Exercises TaskPool through its public calls: what a handle returns, how cancellation travels,
 * what each shutdown mode does with waiting work, and when dedicated threads are reused. Many
 * tests use one worker and hold it with a Gate, so that later tasks stay queued while the test
 * changes something; opening the gate then lets the outcome settle. Calls that could block for
 * good mostly run through finishes_within, and progress on another thread is awaited with
 * eventually before the test acts on it. Tasks capture locals by reference, so those locals must
 * stay alive until the tasks have ended.
 */
#include "runtime/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/test_support.hpp"
#include "runtime/timer.hpp"

namespace vp::runtime {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::finishes_within;

// Holds a worker until opened, so tests can line up work behind it.
class Gate {
 public:
  // Call it once per gate: the latch starts at 1, and counting below zero is undefined behaviour.
  // A wait() that comes after opening returns at once.
  void open() { opened_.count_down(); }
  void wait() { opened_.wait(); }

 private:
  std::latch opened_{1};
};

TEST(TaskPool, ReturnsValuesOfEveryKind) {
  TaskPool pool(2);
  auto number = pool.spawn([] { return 6 * 7; });
  auto text = pool.spawn([](std::stop_token) { return std::string("done"); });
  std::atomic<bool> ran{false};
  auto nothing = pool.spawn([&] { ran = true; });
  // The spelled-out return type makes the failure travel as the task's own Result<int>, with its
  // text unchanged and without the "task failed: " prefix that exceptions get.
  auto refused = pool.spawn([]() -> vp::Result<int> { return vp::fail("No active project"); });
  auto accepted = pool.spawn([]() -> vp::Result<int> { return 3; });

  EXPECT_EQ(number.get().value(), 42);
  EXPECT_EQ(text.get().value(), "done");
  EXPECT_TRUE(nothing.get().has_value());
  EXPECT_TRUE(ran.load());
  // A task's own Result is handed through, not wrapped a second time.
  static_assert(std::is_same_v<decltype(refused.get()), vp::Result<int>>);
  EXPECT_EQ(refused.get().error(), "No active project");
  EXPECT_EQ(accepted.get().value(), 3);
}

TEST(TaskPool, ExceptionsBecomeFailuresAndTheWorkersCarryOn) {
  // One worker runs all three tasks in turn, so the last can only succeed if that thread outlived
  // both exceptions.
  TaskPool pool(1);
  auto thrown = pool.spawn([]() -> int { throw std::runtime_error("disk full"); });
  // An int is no std::exception and has no what(), which is why a fixed text is expected for it.
  auto odd = pool.spawn([] { throw 17; });
  auto after = pool.spawn([] { return 1; });
  EXPECT_EQ(thrown.get().error(), "task failed: disk full");
  EXPECT_EQ(odd.get().error(), "task failed: unknown exception");
  EXPECT_EQ(after.get().value(), 1) << "the only worker survived both";
}

TEST(TaskPool, ResultIsHandedOverOnce) {
  TaskPool pool(1);
  auto handle = pool.spawn([] { return 1; });
  EXPECT_EQ(handle.get().value(), 1);
  // The first get() moved the outcome out; a second one must report that instead of blocking or
  // repeating the 1.
  EXPECT_EQ(handle.get().error(), kTaskResultTaken);
}

TEST(TaskPool, WaitsCanTimeOutOrStopWithoutLosingTheOutcome) {
  TaskPool pool(1);
  Gate gate;
  auto handle = pool.spawn([&] {
    gate.wait();
    return 5;
  });
  // The gate is still closed, so the task cannot finish and the 1 ms limit has to run out.
  EXPECT_FALSE(handle.wait_for(1ms));
  EXPECT_FALSE(handle.is_finished());
  std::stop_source source;
  source.request_stop();
  // The token is already stopped, so this get() gives up without a result. Its error describes the
  // wait, not the task: nothing is taken from the handle, and the later get() still yields 5.
  EXPECT_EQ(handle.get(source.get_token()).error(), "wait cancelled");
  gate.open();
  EXPECT_TRUE(finishes_within([&] { return handle.wait(); }));
  EXPECT_EQ(handle.get().value(), 5);
}

TEST(TaskPool, CancelStopsARunningTaskThroughItsToken) {
  TaskPool pool(1);
  std::atomic<bool> started{false};
  auto handle = pool.spawn([&](std::stop_token stop) -> vp::Result<int> {
    started = true;
    // sleep_for returns true only after the full hour, so a triggered token leads to the failure
    // below.
    if (sleep_for(std::chrono::hours(1), stop)) return 1;
    return vp::fail("stopped early");
  });
  // Cancelling before the body has started would keep it from running at all, and the error would
  // be kTaskCancelled instead of "stopped early".
  eventually([&] { return started.load(); });
  handle.cancel();
  EXPECT_EQ(finishes_within([&] { return handle.get(); }).error(), "stopped early");
}

TEST(TaskPool, CancelledBeforeItStartedNeverRuns) {
  TaskPool pool(1);
  Gate gate;
  auto blocker = pool.spawn([&] { gate.wait(); });
  std::atomic<bool> ran{false};
  auto queued = pool.spawn([&] { ran = true; });
  // The blocker was queued first and cannot end before the gate opens, so this task is certainly
  // still waiting when it is cancelled.
  queued.cancel();
  gate.open();
  EXPECT_EQ(finishes_within([&] { return queued.get(); }).error(), kTaskCancelled);
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(blocker.get().has_value());
}

TEST(TaskPool, TaskTokensAreChildrenOfThePool) {
  TaskPool pool(1);
  auto first = pool.spawn([] {});
  auto second = pool.spawn([] {});
  // token() is optional and empty for a handle without a task, so both are checked before they are
  // dereferenced.
  ASSERT_TRUE(first.token() && second.token());
  EXPECT_FALSE(*first.token() == *second.token());
  // Cancellation runs from parent to child only: neither the sibling's token nor the pool's root
  // may notice it.
  first.cancel();
  EXPECT_FALSE(second.token()->is_cancelled());
  EXPECT_FALSE(pool.stop_token().stop_requested());
}

TEST(TaskPool, CapturesAreReleasedBeforeTheHandleReportsTheEnd) {
  TaskPool pool(1);
  auto shared = std::make_shared<int>(0);
  auto handle = pool.spawn([copy = shared] { return *copy; });
  ASSERT_TRUE(finishes_within([&] { return handle.wait(); }));
  // The closure held the second reference. A count of 1 right after wait() shows that it was
  // destroyed before the end was reported, so a caller may rely on captured resources being free
  // by then.
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(TaskPool, ReplySenderCapturedByAFailingTaskClosesTheReply) {
  TaskPool pool(1);
  auto [reply, answer] = OneShot<int>::make();
  auto handle = pool.spawn(
      [reply = std::move(reply)]() mutable -> int { throw std::runtime_error("broken"); });
  // The closure owns the only sender. The throw destroys it unsent, and the receiver must learn
  // that as closed rather than wait for an answer that cannot come.
  EXPECT_EQ(finishes_within([&] { return answer.recv(); }).error(), WaitError::closed);
  EXPECT_EQ(handle.get().error(), "task failed: broken");
}

TEST(TaskPool, DrainRunsEverythingQueued) {
  std::atomic<int> count{0};
  // Declared outside the block so that the handles outlive the pool: their results must stay
  // readable after it is destroyed.
  std::vector<TaskHandle<void>> handles;
  {
    TaskPool pool(1);
    Gate gate;
    handles.push_back(pool.spawn([&] { gate.wait(); }));
    for (int i = 0; i < 20; ++i) handles.push_back(pool.spawn([&] { ++count; }));
    // Of the 21 tasks the worker can have taken at most one, the gated one, so at least 20 are
    // queued here and the bound of 1 is loose.
    EXPECT_GE(pool.queued(), 1u);
    gate.open();
    finishes_within([&] { pool.shutdown(ShutdownMode::drain); });
    EXPECT_EQ(count.load(), 20);
    EXPECT_FALSE(pool.is_accepting());
    // A refused task is not run, so the count is still 20 after the block.
    auto late = pool.spawn([&] { ++count; });
    EXPECT_EQ(late.get().error(), kTaskPoolShutDown);
  }
  EXPECT_EQ(count.load(), 20);
  for (auto& handle : handles) EXPECT_TRUE(handle.get().has_value());
}

TEST(TaskPool, DestructorDrainsTheQueue) {
  std::atomic<int> count{0};
  {
    TaskPool pool(2);
    // The handles are discarded at once; dropping one must not cancel its task, or the total would
    // fall short of 50.
    for (int i = 0; i < 50; ++i) (void)pool.spawn([&] { ++count; });
  }
  EXPECT_EQ(count.load(), 50);
}

TEST(TaskPool, CancelShutdownStopsRunningTasksAndDropsQueuedOnes) {
  TaskPool pool(1);
  std::atomic<bool> started{false};
  auto running = pool.spawn([&](std::stop_token stop) {
    started = true;
    return sleep_for(std::chrono::hours(1), stop);
  });
  std::atomic<bool> ran{false};
  auto queued = pool.spawn([&] { ran = true; });
  // Shutdown must find the first task running. Were it still queued, it would be dropped as well,
  // and its handle would hold kTaskCancelled instead of the value false.
  eventually([&] { return started.load(); });
  finishes_within([&] { pool.shutdown(ShutdownMode::cancel); });
  EXPECT_TRUE(pool.stop_token().stop_requested());
  EXPECT_EQ(running.get().value(), false) << "the sleep ended through the stop token";
  EXPECT_EQ(queued.get().error(), kTaskCancelled);
  EXPECT_FALSE(ran.load());
  pool.shutdown(ShutdownMode::cancel);  // idempotent
}

TEST(TaskPool, DedicatedTasksRunBesideBusyWorkers) {
  TaskPool pool(1);
  Gate gate;
  auto blocker = pool.spawn([&] { gate.wait(); });
  auto dedicated = pool.spawn_dedicated([] { return std::string("own thread"); });
  // The only worker is held until the gate opens further down, so this result can only come from
  // another thread.
  EXPECT_EQ(finishes_within([&] { return dedicated.get(); }).value(), "own thread");
  gate.open();
  EXPECT_TRUE(blocker.get().has_value());
}

TEST(TaskPool, LongLivedServerLoopOnADedicatedThread) {
  // The shape of a request server: a loop on its own thread that answers each
  // request on its reply channel until the queue closes or it is stopped.
  TaskPool pool(2);
  // Room for 100 requests is more than the ten clients need, so no send has to wait for space.
  auto [requests, inbox] = Channel<std::pair<int, OneShotSender<int>>>::bounded(100);
  // The receiver moves into the closure and is destroyed with it when the task ends; that is what
  // closes the queue for the last check.
  auto server = pool.spawn_dedicated([inbox = std::move(inbox)](std::stop_token stop) {
    int served = 0;
    // recv yields nothing once the queue closes or the token is triggered. The sender lives in the
    // test, so here it is server.cancel() that ends the loop.
    while (auto request = inbox.recv(stop)) {
      request->second.send(request->first * 2);
      ++served;
    }
    return served;
  });
  std::vector<TaskHandle<int>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(pool.spawn([&requests = requests, i]() -> vp::Result<int> {
      auto [reply, answer] = OneShot<int>::make();
      if (auto sent = requests.send(std::pair{i, std::move(reply)}); !sent) {
        return vp::fail(std::string(describe(sent.error())));
      }
      auto value = answer.recv();
      if (!value) return vp::fail(std::string(describe(value.error())));
      return *value;
    }));
  }
  // Each reply must reach the client that asked: client 7 sends 7 and gets 14.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(clients[i].get().value(), 2 * i);
  server.cancel();
  // The count is raised after the reply is sent, but the loop reaches recv again only after that,
  // so a cancel following the last reply still finds 10.
  EXPECT_EQ(finishes_within([&] { return server.get(); }).value(), 10);
  // With the server gone its queue is closed.
  auto [reply, answer] = OneShot<int>::make();
  EXPECT_EQ(requests.send(std::pair{0, std::move(reply)}).error(), WaitError::closed);
}

TEST(TaskPool, CancelShutdownStopsDedicatedThreads) {
  TaskPool pool(1);
  std::atomic<int> ticks{0};
  auto dedicated = pool.spawn_dedicated([&](std::stop_token stop) {
    Interval ticker(1ms);
    while (ticker.tick(stop)) ++ticks;
  });
  // Two ticks show that the loop is really turning before the shutdown has to stop it.
  eventually([&] { return ticks.load() >= 2; });
  finishes_within([&] { pool.shutdown(ShutdownMode::cancel); });
  EXPECT_TRUE(dedicated.is_finished());
  EXPECT_TRUE(dedicated.get().has_value());
  auto late = pool.spawn_dedicated([] {});
  EXPECT_EQ(late.get().error(), kTaskPoolShutDown);
}

TEST(TaskPool, FinishedDedicatedThreadTakesTheNextTask) {
  // A linger far beyond the test: only a shutdown that wakes the idle
  // threads lets the test end in time.
  TaskPool pool(1, IdleDedicated{.threads = 1, .linger = std::chrono::hours(1)});
  auto first = pool.spawn_dedicated([] { return std::this_thread::get_id(); });
  const std::thread::id first_thread = first.get().value();
  // The result can arrive before the thread has gone idle, and a task spawned in that gap would
  // start a new thread.
  eventually([&] { return pool.idle_dedicated() == 1; }, "the thread waits for the next task");
  auto second = pool.spawn_dedicated([] { return std::this_thread::get_id(); });
  // The first thread cannot have ended within its one-hour linger, so equal ids mean the same
  // thread and not a recycled id.
  EXPECT_EQ(second.get().value(), first_thread);
  // Two at once: the idle thread takes one, a new thread the other, and of
  // the two only one stays.
  std::latch both(2);
  // Neither task can return until both have arrived at the latch, which forces two threads to run
  // at the same time; queueing both on the idle one would hang.
  auto a = pool.spawn_dedicated([&] { both.arrive_and_wait(); });
  auto b = pool.spawn_dedicated([&] { both.arrive_and_wait(); });
  EXPECT_TRUE(finishes_within([&] { return a.get(); }).has_value());
  EXPECT_TRUE(finishes_within([&] { return b.get(); }).has_value());
  eventually([&] { return pool.idle_dedicated() == 1; }, "one thread waits again");
  finishes_within([&] { pool.shutdown(); }, "shutdown with an idle thread");
  EXPECT_EQ(pool.idle_dedicated(), 0u);
  EXPECT_EQ(pool.spawn_dedicated([] {}).get().error(), kTaskPoolShutDown);
}

TEST(TaskPool, IdleDedicatedThreadEndsAfterItsLinger) {
  // Two places for idle threads and only one thread to fill them: it is the 5 ms linger that ends
  // it, not a lack of room.
  TaskPool pool(1, IdleDedicated{.threads = 2, .linger = std::chrono::milliseconds(5)});
  EXPECT_TRUE(pool.spawn_dedicated([] {}).get().has_value());
  eventually([&] { return pool.idle_dedicated() == 0; }, "the idle thread gives up");
  // With none waiting, the next task starts a thread of its own.
  EXPECT_EQ(finishes_within([&] { return pool.spawn_dedicated([] { return 7; }).get(); }).value(),
            7);
}

TEST(TaskPool, CancelShutdownStillRunsTaskHandedToAnIdleThread) {
  TaskPool pool(1, IdleDedicated{.threads = 1, .linger = std::chrono::hours(1)});
  EXPECT_TRUE(pool.spawn_dedicated([] {}).get().has_value());
  // With the thread known to be idle, the next task is handed to it instead of starting a new one.
  eventually([&] { return pool.idle_dedicated() == 1; });
  std::atomic<bool> stopped{false};
  auto handed = pool.spawn_dedicated([&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    stopped = true;
  });
  finishes_within([&] { pool.shutdown(ShutdownMode::cancel); });
  // Either it ran and saw its stop token, or it was cancelled before it
  // began: its handle is settled either way, never left waiting.
  EXPECT_TRUE(handed.is_finished());
  // The two must agree: a task that ran has a value and set the flag, a cancelled one has neither.
  EXPECT_EQ(handed.get().has_value(), stopped.load());
}

TEST(TaskPool, ManySmallTasksAcrossWorkers) {
  TaskPool pool(4);
  std::vector<TaskHandle<int>> handles;
  for (int i = 0; i < 1000; ++i) handles.push_back(pool.spawn([i] { return i; }));
  long long sum = 0;
  for (auto& handle : handles) sum += handle.get().value();
  // 0 + 1 + ... + 999 is 499500; a lost or doubled task would normally shift the sum.
  EXPECT_EQ(sum, 999LL * 1000 / 2);
}

TEST(TaskPool, EmptyHandleIsFinishedAndHasNoResult) {
  TaskHandle<int> handle;
  EXPECT_FALSE(handle.valid());
  // With no task behind it there is nothing to wait for, so the handle counts as finished and
  // wait() succeeds at once, while get() still fails.
  EXPECT_TRUE(handle.is_finished());
  EXPECT_TRUE(handle.wait());
  EXPECT_EQ(handle.get().error(), kTaskHandleEmpty);
  EXPECT_FALSE(handle.token().has_value());
  handle.cancel();
}

TEST(TaskPool, AtLeastOneWorker) {
  TaskPool pool(0);
  // Zero is raised to one, since tasks queued in a pool without workers would never run.
  EXPECT_EQ(pool.worker_count(), 1u);
  EXPECT_EQ(pool.spawn([] { return 1; }).get().value(), 1);
  EXPECT_GE(TaskPool::default_worker_count(), 2u);
}

}  // namespace
}  // namespace vp::runtime
