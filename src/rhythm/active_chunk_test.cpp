#include "rhythm/active_chunk.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::rhythm {
namespace {

// The columns hold the very facts the chunks' own objects hold: every key of
// serialize_active_chunk, in its order, with chunk i's value at index i
// (integers as integers, a number that is not finite as null).
TEST(ChunkColumns, HoldWhatEachChunkObjectHolds) {
  std::vector<ActiveChunk> chunks(3);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    chunks[i] = new_active_chunk(1'700'000'000'000 + static_cast<std::int64_t>(i) * kChunkMs);
    chunks[i].key_count = static_cast<std::int32_t>(i) + 2;
    chunks[i].writing_sum = 12.5 * static_cast<double>(i);
    chunks[i].unfocused_count = 7;
  }
  chunks[1].flow_ms = std::nan("");
  chunks[2].stress_ms = INFINITY;

  const Json columns = serialize_chunk_columns(chunks);
  const Json first = serialize_active_chunk(chunks[0]);
  ASSERT_EQ(columns.size(), first.size());
  auto key = first.begin();
  for (auto column = columns.begin(); column != columns.end(); ++column, ++key) {
    EXPECT_EQ(column.key(), key.key());
    ASSERT_EQ(column->size(), chunks.size()) << column.key();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(json::to_compact((*column)[i]),
                json::to_compact(serialize_active_chunk(chunks[i])[column.key()]))
          << column.key() << " " << i;
    }
  }
  EXPECT_TRUE(columns["flow_ms"][1].is_null());
  EXPECT_TRUE(columns["stress_ms"][2].is_null());
  EXPECT_TRUE(columns["key_count"][2].is_number_integer());

  // No chunks: every key, each with an empty list.
  const Json none = serialize_chunk_columns({});
  EXPECT_EQ(none.size(), 17u);
  for (const auto& column : none) EXPECT_EQ(column, Json::array());
}

}  // namespace
}  // namespace vp::rhythm
