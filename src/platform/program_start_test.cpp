#include "platform/program_start.hpp"

#include <gtest/gtest.h>

namespace vp::platform {
namespace {

// Nothing else in this test program sets the start time.
TEST(ProgramStart, IsUnsetUntilTheFirstCallAndNeverChangesAfterIt) {
  EXPECT_EQ(program_start_ms(), std::nullopt);
  set_program_start_ms(1718000000123);
  set_program_start_ms(42);
  EXPECT_EQ(program_start_ms(), 1718000000123u);
}

}  // namespace
}  // namespace vp::platform
