#include "rhythm/active_chunk.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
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

// The written text is the tree's compact text to the byte, for sets of chunks
// with every kind of value: none, one, a month of minutes, fractions, numbers
// that are not finite (null), the extremes of each type, and runs of equal
// values, where a repeat is copied from the text before it (0.0 and -0.0 are
// equal and written apart).
TEST(ChunkColumns, WrittenTextIsTheTreesText) {
  constexpr std::int64_t kStart = 1'700'000'000'000;
  auto minutes = [](std::size_t n, auto fill) {
    std::vector<ActiveChunk> chunks;
    for (std::size_t i = 0; i < n; ++i) {
      chunks.push_back(new_active_chunk(kStart + static_cast<std::int64_t>(i) * kChunkMs));
      fill(chunks.back(), i);
    }
    return chunks;
  };
  const auto plain = [](ActiveChunk&, std::size_t) {};
  const std::vector<std::pair<const char*, std::vector<ActiveChunk>>> cases = {
      {"none", {}},
      {"one fresh chunk", minutes(1, plain)},
      {"minutes of a fortnight and more, written in pieces at once",
       minutes(21'000,
               [](ActiveChunk& c, std::size_t i) {
                 c.key_count = static_cast<std::int32_t>(i % 97);
                 c.writing_sum = 100.0 * static_cast<double>(i % 97);
                 c.writing_min = static_cast<double>(i % 7) / 3.0;
                 c.flow_ms = i % 2 == 0 ? 0.0 : 1.5;
               })},
      {"fractions and not finite", minutes(4,
                                           [](ActiveChunk& c, std::size_t i) {
                                             c.writing_sum = 0.1 + static_cast<double>(i);
                                             c.writing_sum_sq = 1e-7 * static_cast<double>(i);
                                             c.stress_ms = i == 1 ? NAN : 2.5e300;
                                             c.thinking_ms = i == 2 ? -INFINITY : 12345.678;
                                             c.normal_ms = i == 3 ? INFINITY : 9007199254740993.0;
                                           })},
      {"extremes", minutes(3,
                           [](ActiveChunk& c, std::size_t i) {
                             c.chunk_start = i == 0 ? std::numeric_limits<std::int64_t>::min()
                                                    : std::numeric_limits<std::int64_t>::max();
                             c.key_count = i == 0 ? std::numeric_limits<std::int32_t>::min()
                                                  : std::numeric_limits<std::int32_t>::max();
                             c.writing_max = -std::numeric_limits<double>::max();
                             c.unfocused_sum = -std::numeric_limits<double>::denorm_min();
                             c.unfocused_max = -std::numeric_limits<double>::min();
                           })},
      {"equal values in a row", minutes(6,
                                        [](ActiveChunk& c, std::size_t i) {
                                          c.flow_ms = i % 3 == 0 ? 0.0 : -0.0;
                                          c.stress_ms = i < 3 ? NAN : 7.0;
                                          c.key_count = 5;
                                        })},
  };
  for (const auto& [name, chunks] : cases) {
    EXPECT_EQ(write_chunk_columns(chunks), json::to_compact(serialize_chunk_columns(chunks)))
        << name;
  }
}

}  // namespace
}  // namespace vp::rhythm
