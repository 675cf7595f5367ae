#pragma once
// The open one-minute chunk of typing statistics of one project. The sums hold
// scores (0 to 100); only the four state fields are milliseconds, and they grow
// by 100 per key whatever the real interval between keys.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace vp::rhythm {

inline constexpr std::int64_t kChunkMs = 60'000;
inline constexpr double kNoMinimum = std::numeric_limits<double>::max();

struct ActiveChunk {
  std::int64_t chunk_start = 0;
  std::int32_t key_count = 0;
  std::int64_t last_active_at = 0;
  double writing_sum = 0.0;
  double writing_sum_sq = 0.0;
  double writing_min = kNoMinimum;
  double writing_max = 0.0;
  std::int32_t writing_count = 0;
  double unfocused_sum = 0.0;
  double unfocused_sum_sq = 0.0;
  double unfocused_min = kNoMinimum;
  double unfocused_max = 0.0;
  std::int32_t unfocused_count = 0;
  double flow_ms = 0.0;
  double stress_ms = 0.0;
  double thinking_ms = 0.0;
  double normal_ms = 0.0;

  friend bool operator==(const ActiveChunk&, const ActiveChunk&) = default;
};

// The start of the minute of a chunk time: the quotient truncated toward zero.
inline std::int64_t minute_start(std::int64_t chunk_ms) { return chunk_ms / kChunkMs * kChunkMs; }

// A fresh chunk for the minute of chunk_ms.
ActiveChunk new_active_chunk(std::int64_t chunk_ms);

// The 17 fields in declaration order; a non-finite number becomes null.
Json serialize_active_chunk(const ActiveChunk& chunk);

// Many chunks by column: one object with the same 17 keys in the same order,
// each holding that field of every chunk in turn (index i of every list is
// chunk i), written as serialize_active_chunk writes it. A month of minutes is
// a few lists of numbers instead of tens of thousands of objects that each
// repeat every key.
Json serialize_chunk_columns(const std::vector<ActiveChunk>& chunks);

// The compact text of serialize_chunk_columns(chunks), written straight into
// one string taken at once: a month of minutes is never built as a tree of
// 700,000 values that is written and freed again.
std::string write_chunk_columns(std::span<const ActiveChunk> chunks);
// The same for chunks held in runs, one after the other, as if in one list.
using ChunkRun = std::span<const ActiveChunk>;
std::string write_chunk_columns(std::span<const ChunkRun> runs);

// The same object built one chunk at a time, for chunks read one by one and
// never held all at once.
class ChunkColumns {
 public:
  // Room for `expected` chunks in every list at once (a month of minutes
  // would otherwise copy each list again at every doubling).
  explicit ChunkColumns(std::size_t expected = 0);
  void add(const ActiveChunk& chunk);
  // The object; the builder is left empty.
  Json take() { return std::move(out_); }

 private:
  Json out_;
};

}  // namespace vp::rhythm
