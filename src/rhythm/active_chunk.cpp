#include "rhythm/active_chunk.hpp"

#include <cmath>

namespace vp::rhythm {

namespace {

Json number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

}  // namespace

ActiveChunk new_active_chunk(std::int64_t chunk_ms) {
  ActiveChunk chunk;
  chunk.chunk_start = minute_start(chunk_ms);
  chunk.last_active_at = chunk.chunk_start;
  return chunk;
}

Json serialize_active_chunk(const ActiveChunk& c) {
  Json out = Json::object();
  out["chunk_start"] = c.chunk_start;
  out["key_count"] = c.key_count;
  out["last_active_at"] = c.last_active_at;
  out["writing_sum"] = number(c.writing_sum);
  out["writing_sum_sq"] = number(c.writing_sum_sq);
  out["writing_min"] = number(c.writing_min);
  out["writing_max"] = number(c.writing_max);
  out["writing_count"] = c.writing_count;
  out["unfocused_sum"] = number(c.unfocused_sum);
  out["unfocused_sum_sq"] = number(c.unfocused_sum_sq);
  out["unfocused_min"] = number(c.unfocused_min);
  out["unfocused_max"] = number(c.unfocused_max);
  out["unfocused_count"] = c.unfocused_count;
  out["flow_ms"] = number(c.flow_ms);
  out["stress_ms"] = number(c.stress_ms);
  out["thinking_ms"] = number(c.thinking_ms);
  out["normal_ms"] = number(c.normal_ms);
  return out;
}

}  // namespace vp::rhythm
