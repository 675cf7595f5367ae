/*
 * Tests the key-value store first on one thread, for replacement, typed reads and key order, and
 * then with several threads writing and reading at once. The threaded test relies on its threads
 * being joined before the final state is checked.
 */
#include "workflow/blackboard.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vp::workflow {
namespace {

TEST(BlackboardTest, SecondSetUnderAKeyReplacesTheFirst) {
  Blackboard board;
  blackboard_set(board, kSaveInProgressKey, true);
  blackboard_set(board, kSaveInProgressKey, false);
  // The second set must overwrite the entry, not add another beside it.
  EXPECT_EQ(board.size(), 1U);
  EXPECT_EQ(board.get_bool(kSaveInProgressKey), false);
  EXPECT_EQ(board.get(kSaveInProgressKey), nlohmann::ordered_json(false));
}

TEST(BlackboardTest, HoldsAnyJsonValueAndReadsBooleansByType) {
  Blackboard board;
  board.set("a.null", nullptr);
  board.set("a.number", 3);
  board.set("a.list", nlohmann::ordered_json::array({1, "two"}));
  board.set(kSaveLastWasUpdatedKey, true);

  EXPECT_EQ(board.get("a.list")->dump(), R"([1,"two"])");
  EXPECT_TRUE(board.get("a.null")->is_null());
  EXPECT_EQ(board.get_bool(kSaveLastWasUpdatedKey), true);
  EXPECT_EQ(board.get_bool("a.number"), std::nullopt);  // not a boolean
  EXPECT_EQ(board.get("missing"), std::nullopt);
  EXPECT_FALSE(board.contains("missing"));
  EXPECT_EQ(board.keys(), (std::vector<std::string>{"a.list", "a.null", "a.number",
                                                    "project_io.save.last_was_updated"}));
}

// Writers of their own keys and of one shared key, with readers beside them:
// every own key ends with its writer's last value and the shared key holds a
// whole value some writer wrote.
TEST(BlackboardTest, ConcurrentWritersAndReadersKeepEveryValueWhole) {
  Blackboard board;
  constexpr int kWriters = 6;
  constexpr int kRounds = 2000;
  // Atomic because both reader threads may set it at the same time.
  std::atomic<bool> torn{false};
  {
    // Each jthread joins in its destructor, so the end of this block waits for all the threads and
    // the checks after it see the final values.
    std::vector<std::jthread> threads;
    for (int w = 0; w < kWriters; ++w) {
      // w is captured by value because the loop goes on changing it while the thread runs.
      threads.emplace_back([&board, w] {
        for (int i = 0; i < kRounds; ++i) {
          board.set("own." + std::to_string(w), i);
          board.set("shared", nlohmann::ordered_json{{"writer", w}, {"round", i}});
        }
      });
    }
    for (int r = 0; r < 2; ++r) {
      threads.emplace_back([&board, &torn] {
        for (int i = 0; i < kRounds; ++i) {
          // A reader may get here before the first write, so a missing value is accepted and only
          // an incomplete object counts as torn.
          if (auto value = board.get("shared")) {
            if (!value->contains("writer") || !value->contains("round")) {
              torn = true;
            }
          }
          (void)board.keys();
        }
      });
    }
  }
  EXPECT_FALSE(torn.load());
  // Six own keys and the shared one make 7.
  EXPECT_EQ(board.size(), static_cast<std::size_t>(kWriters + 1));
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(board.get("own." + std::to_string(w)), nlohmann::ordered_json(kRounds - 1));
  }
  // Which writer comes last is open, but each one's last write to the shared key carries round
  // 1999, so the final value has that round whoever wins.
  EXPECT_EQ((*board.get("shared"))["round"], kRounds - 1);
}

}  // namespace
}  // namespace vp::workflow
