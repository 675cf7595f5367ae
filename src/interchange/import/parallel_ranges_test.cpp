#include "interchange/import/parallel_ranges.hpp"

#include <atomic>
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

}  // namespace
}  // namespace vp::interchange
