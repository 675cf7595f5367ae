#include "rhythm/active_chunk.hpp"

#include <cmath>
#include <utility>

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
  // Appended in place: the keys are distinct, and a history reply holds tens
  // of thousands of these objects, where a key search per member would cost
  // more than the members.
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(17);
  const auto add = [&](const char* key, Json value) {
    members.emplace_back(key, std::move(value));
  };
  add("chunk_start", c.chunk_start);
  add("key_count", c.key_count);
  add("last_active_at", c.last_active_at);
  add("writing_sum", number(c.writing_sum));
  add("writing_sum_sq", number(c.writing_sum_sq));
  add("writing_min", number(c.writing_min));
  add("writing_max", number(c.writing_max));
  add("writing_count", c.writing_count);
  add("unfocused_sum", number(c.unfocused_sum));
  add("unfocused_sum_sq", number(c.unfocused_sum_sq));
  add("unfocused_min", number(c.unfocused_min));
  add("unfocused_max", number(c.unfocused_max));
  add("unfocused_count", c.unfocused_count);
  add("flow_ms", number(c.flow_ms));
  add("stress_ms", number(c.stress_ms));
  add("thinking_ms", number(c.thinking_ms));
  add("normal_ms", number(c.normal_ms));
  return out;
}

}  // namespace vp::rhythm
