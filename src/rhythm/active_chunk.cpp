#include "rhythm/active_chunk.hpp"

#include <cmath>
#include <type_traits>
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

Json serialize_chunk_columns(const std::vector<ActiveChunk>& chunks) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(17);
  const auto add = [&](const char* key, auto field) {
    Json list = Json::array();
    auto& values = list.get_ref<Json::array_t&>();
    values.reserve(chunks.size());
    for (const ActiveChunk& c : chunks) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(c.*field)>, double>) {
        values.push_back(number(c.*field));
      } else {
        values.emplace_back(c.*field);
      }
    }
    members.emplace_back(key, std::move(list));
  };
  add("chunk_start", &ActiveChunk::chunk_start);
  add("key_count", &ActiveChunk::key_count);
  add("last_active_at", &ActiveChunk::last_active_at);
  add("writing_sum", &ActiveChunk::writing_sum);
  add("writing_sum_sq", &ActiveChunk::writing_sum_sq);
  add("writing_min", &ActiveChunk::writing_min);
  add("writing_max", &ActiveChunk::writing_max);
  add("writing_count", &ActiveChunk::writing_count);
  add("unfocused_sum", &ActiveChunk::unfocused_sum);
  add("unfocused_sum_sq", &ActiveChunk::unfocused_sum_sq);
  add("unfocused_min", &ActiveChunk::unfocused_min);
  add("unfocused_max", &ActiveChunk::unfocused_max);
  add("unfocused_count", &ActiveChunk::unfocused_count);
  add("flow_ms", &ActiveChunk::flow_ms);
  add("stress_ms", &ActiveChunk::stress_ms);
  add("thinking_ms", &ActiveChunk::thinking_ms);
  add("normal_ms", &ActiveChunk::normal_ms);
  return out;
}

}  // namespace vp::rhythm
