/*
 * Checks the manager's registry and command queue, then the forwarder that moves requests from the
 * unbounded request channel into that queue. No actor runs here: the tests hold the receiving end
 * themselves and take commands by hand, or drop it to play an actor that has gone. Blocking is
 * tested by filling the queue to its 100 places, and shutdown by releasing channel ends, so the
 * order in which ends are released matters.
 */
#include "workflow/fsm_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "workflow/app_machines/app_machines.hpp"
#include "workflow/request_forwarder.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// Moves each built machine into the map under one write lock. emplace keeps the existing entry
// when an id is already present, so a second call would replace nothing.
void register_machines(FsmManager& manager) {
  manager.write_machines([](MachineMap& machines) {
    for (auto& named : build_application_machines()) {
      machines.emplace(std::move(named.id), std::move(named.machine));
    }
  });
}

TEST(FsmManagerTest, StartsEmptyWithItsQueueAndItsChannel) {
  auto created = create_fsm_manager();
  EXPECT_EQ(created.manager->command_sender().capacity(), 100U);
  EXPECT_EQ(created.commands.capacity(), 100U);
  EXPECT_EQ(created.manager->state_changes().slots(), 128U);
  EXPECT_EQ(created.manager->state_changes().subscriber_count(), 0U);
  EXPECT_TRUE(created.manager->read_machines([](const MachineMap& m) { return m.empty(); }));
}

TEST(FsmManagerTest, StateNamesAreLookedUpByExactId) {
  auto created = create_fsm_manager();
  auto& manager = *created.manager;
  EXPECT_EQ(manager.get_fsm_state_name("app"), std::nullopt) << "nothing registered yet";
  register_machines(manager);
  manager.write_machines([](MachineMap& m) {
    // A failed ASSERT returns only from this lambda, so the expectations after write_machines
    // still run.
    ASSERT_TRUE(m.at("app")->start());
    ASSERT_TRUE(m.at("editor")->start());
    ASSERT_TRUE(m.at("editor")->stop("test"));
  });
  EXPECT_EQ(manager.get_fsm_state_name("app"), "LanguageSelect");
  EXPECT_EQ(manager.get_fsm_state_name("project_io"), "unstarted");
  EXPECT_EQ(manager.get_fsm_state_name("editor"), "stopped");
  // Lookup neither folds case nor trims, so "App" and "app " both miss the registered "app".
  EXPECT_EQ(manager.get_fsm_state_name("App"), std::nullopt);
  EXPECT_EQ(manager.get_fsm_state_name("app "), std::nullopt);
}

TEST(FsmManagerTest, QueuesCommandsUncheckedAndInOrder) {
  auto created = create_fsm_manager();
  ASSERT_TRUE(created.manager->queue_fsm_event("nope", "exit_start", "UI"));
  ASSERT_TRUE(created.manager->queue_fsm_event(FsmCommand{"app", "EXIT_START", std::nullopt}));
  EXPECT_EQ(created.commands.try_recv(), (FsmCommand{"nope", "exit_start", "UI"}));
  EXPECT_EQ(created.commands.try_recv(), (FsmCommand{"app", "EXIT_START", std::nullopt}));
}

TEST(FsmManagerTest, QueueingFailsOnceTheActorIsGone) {
  auto created = create_fsm_manager();
  // Overwriting the receiver releases the queue's receiving end while the manager still holds its
  // sender.
  created.commands = {};
  auto queued = created.manager->queue_fsm_event("app", "EXIT_START", "UI");
  ASSERT_FALSE(queued.has_value());
  EXPECT_EQ(queued.error(), "channel closed");
}

TEST(FsmManagerTest, AFullQueueHoldsTheSenderUntilTheActorTakesOne) {
  auto created = create_fsm_manager();
  auto& manager = *created.manager;
  // Fills all 100 places; the sources "0" to "99" later show which command was taken out first.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(manager.queue_fsm_event("editor", "SELECT_TEXT", std::to_string(i)));
  }
  std::atomic<bool> returned{false};
  // Sends the 101st command from a second thread, since the send has to wait. The thread is
  // declared after everything it captures, so its joining destructor runs before those objects go
  // away.
  std::jthread sender([&] {
    EXPECT_TRUE(manager.queue_fsm_event("editor", "SELECT_TOC", "last"));
    returned = true;
  });
  // Gives the thread time to reach the send; one that failed to wait would have set the flag by
  // now.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(created.commands.size(), 100U);

  EXPECT_EQ(created.commands.try_recv()->source, "0");
  ASSERT_TRUE(eventually([&] { return returned.load(); }));
  // Full again: 100 less the one taken plus the one that was waiting.
  EXPECT_EQ(created.commands.size(), 100U);
}

// ---- the request forwarder ----

TEST(RequestForwarderTest, ForwardsRequestsUnchangedAndInOrderThenEndsWithItsSenders) {
  auto created = create_fsm_manager();
  auto channel = make_machine_request_channel();
  for (int i = 0; i < 150; ++i) {  // more than the actor's queue holds
    ASSERT_TRUE(channel.sender.send(
        MachineRequest{"editor", i % 2 ? "SELECT_TOC" : "bogus", "BehaviorTree"}));
  }
  // All 150 requests are already waiting. The forwarder can place 100 at most before it has to
  // wait for the loop below to make room for the other 50.
  RequestForwarder forwarder(std::move(channel.receiver), created.manager);
  for (int i = 0; i < 150; ++i) {
    // The time limit turns a stalled forwarder into a failed test instead of a hang.
    auto command = created.commands.recv_for(testing::kGiveUp);
    ASSERT_TRUE(command.has_value()) << i;
    EXPECT_EQ(*command,
              (FsmCommand{"editor", i % 2 ? "SELECT_TOC" : "bogus", std::string("BehaviorTree")}));
  }
  channel.sender = {};
  forwarder.join();  // ends by itself once its senders are gone
}

TEST(RequestForwarderTest, DropsRequestsTheActorCanNoLongerTakeAndKeepsRunning) {
  auto created = create_fsm_manager();
  created.commands = {};
  auto channel = make_machine_request_channel();
  RequestForwarder forwarder(channel.receiver, created.manager);
  // With the test's own receiver released, the is_closed check below depends on the forwarder's
  // end alone.
  channel.receiver = {};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(channel.sender.send(MachineRequest{"app", "EXIT_START", "BehaviorTree"}));
  }
  // An empty request channel shows that all three were taken, although the command queue is closed
  // and could accept none of them.
  ASSERT_TRUE(eventually([&] { return channel.sender.size() == 0; }));
  EXPECT_FALSE(channel.sender.is_closed()) << "the forwarder still listens";
  channel.sender = {};
  forwarder.join();
}

}  // namespace
}  // namespace vp::workflow
