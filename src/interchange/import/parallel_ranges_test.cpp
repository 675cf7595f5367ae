#include "interchange/import/parallel_ranges.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace vp::interchange {
namespace {

// Every piece is done exactly once, and all of them before the call returns,
// whatever the number of threads against the number of pieces; a caller may
// go again at once, with helpers of the last call still about.
TEST(PiecesInTurn, EveryPieceOnceAndAllBeforeReturning) {
  struct Case {
    std::size_t count, threads;
  };
  for (const Case c :
       {Case{0, 4}, Case{1, 1}, Case{1, 8}, Case{3, 8}, Case{200, 1}, Case{200, 8}}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> times(c.count);
      run_pieces_in_turn(c.count, c.threads, [&](std::size_t k) { times[k].fetch_add(1); });
      for (std::size_t k = 0; k < c.count; ++k) {
        ASSERT_EQ(times[k].load(), 1)
            << c.count << " pieces, " << c.threads << " threads, piece " << k;
      }
    }
  }
}

// The caller follows every piece in order, each only once it is done; when it
// stops following, no piece is begun after that and none is left half done.
TEST(PiecesInTurn, FollowedInOrderEachOnceDone) {
  struct Case {
    std::size_t count, threads, stop_at;  // stop_at: where after() says stop
  };
  for (const Case c : {Case{0, 4, 9}, Case{1, 1, 9}, Case{3, 8, 9}, Case{200, 1, 999},
                       Case{200, 8, 999}, Case{200, 8, 0}, Case{200, 2, 57}}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> times(c.count);
      std::vector<std::size_t> followed;
      bool each_done = true;
      run_pieces_in_turn_then(
          c.count, c.threads, [&](std::size_t k) { times[k].fetch_add(1); },
          [&](std::size_t k) {
            each_done = each_done && times[k].load() == 1;
            followed.push_back(k);
            return k != c.stop_at;
          });
      const std::size_t expected = std::min(c.count, c.stop_at + 1);
      ASSERT_EQ(followed.size(), expected) << c.count << " pieces, " << c.threads << " threads";
      for (std::size_t k = 0; k < followed.size(); ++k) ASSERT_EQ(followed[k], k);
      ASSERT_TRUE(each_done);
      std::size_t done = 0;
      for (std::size_t k = 0; k < c.count; ++k) {
        ASSERT_LE(times[k].load(), 1);
        done += static_cast<std::size_t>(times[k].load());
        if (k < expected) {
          ASSERT_EQ(times[k].load(), 1);
        }
      }
      if (c.stop_at >= c.count) {
        ASSERT_EQ(done, c.count);
      }
    }
  }
}

// A failure while following passes on to the caller only once no piece is
// being worked on: the pieces use what the caller is about to free.
TEST(PiecesInTurn, AFailureWhileFollowingWaitsForThePiecesBegun) {
  for (int round = 0; round < 50; ++round) {
    auto times = std::make_unique<std::vector<std::atomic<int>>>(200);
    std::size_t followed = 0;
    EXPECT_THROW(run_pieces_in_turn_then(
                     200, 8, [&](std::size_t k) { (*times)[k].fetch_add(1); },
                     [&](std::size_t k) -> bool {
                       ++followed;
                       if (k == 20) throw std::runtime_error("full");
                       return true;
                     }),
                 std::runtime_error);
    EXPECT_EQ(followed, 21u);
    for (const auto& t : *times) ASSERT_LE(t.load(), 1);
    times.reset();  // a piece still at work now would write into freed memory
  }
}

}  // namespace
}  // namespace vp::interchange
