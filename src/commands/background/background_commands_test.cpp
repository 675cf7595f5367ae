/*
 * Feeds the aggregation command valid and invalid payloads and compares its replies.
 */
#include "commands/background/background_commands.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::commands {
namespace {

TEST(BackgroundAggregation, OnlyChecksItsArgument) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json{{"project_id", "abc"}}, "\"aggregation_queued\""},
      {Json{{"project_id", ""}}, "\"aggregation_queued\""},
      {Json{{"project_id", 42}}, "error: project_id required"},
      {Json{{"projectId", "abc"}}, "error: project_id required"},
      {Json::object(), "error: project_id required"},
      {Json::array({"abc"}), "error: project_id required"},
  };
  for (const auto& [payload, expected] : cases) {
    const auto reply = background_run_aggregation(payload);
    // Success and failure are folded into one text, so a single column can hold either. A reply
    // keeps its JSON quotes, which is why the expected success is written with escaped quotes.
    EXPECT_EQ(reply ? json::to_compact(*reply) : "error: " + reply.error(), expected)
        << payload.dump();
  }
}

}  // namespace
}  // namespace vp::commands
