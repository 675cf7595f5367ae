#include "rhythm/active_chunk.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/cpu_count.hpp"
#include "base/json_writer.hpp"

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

namespace {

// The 17 fields in their order, each as its key and its member; the trees and
// the written text both take their keys and their order from here.
using Member =
    std::variant<std::int64_t ActiveChunk::*, std::int32_t ActiveChunk::*, double ActiveChunk::*>;
struct Field {
  std::string_view key;
  Member member;
};
const std::array<Field, 17> kFields = {{
    {"chunk_start", &ActiveChunk::chunk_start},
    {"key_count", &ActiveChunk::key_count},
    {"last_active_at", &ActiveChunk::last_active_at},
    {"writing_sum", &ActiveChunk::writing_sum},
    {"writing_sum_sq", &ActiveChunk::writing_sum_sq},
    {"writing_min", &ActiveChunk::writing_min},
    {"writing_max", &ActiveChunk::writing_max},
    {"writing_count", &ActiveChunk::writing_count},
    {"unfocused_sum", &ActiveChunk::unfocused_sum},
    {"unfocused_sum_sq", &ActiveChunk::unfocused_sum_sq},
    {"unfocused_min", &ActiveChunk::unfocused_min},
    {"unfocused_max", &ActiveChunk::unfocused_max},
    {"unfocused_count", &ActiveChunk::unfocused_count},
    {"flow_ms", &ActiveChunk::flow_ms},
    {"stress_ms", &ActiveChunk::stress_ms},
    {"thinking_ms", &ActiveChunk::thinking_ms},
    {"normal_ms", &ActiveChunk::normal_ms},
}};

Json json_value(std::int64_t value) { return Json(value); }
Json json_value(std::int32_t value) { return Json(value); }
Json json_value(double value) { return number(value); }

// Hands `put` the 17 fields in their order, each as its key and its JSON value.
template <class Put>
void for_each_field(const ActiveChunk& c, Put&& put) {
  for (const Field& field : kFields) {
    std::visit([&](auto member) { put(field.key, json_value(c.*member)); }, field.member);
  }
}

char* write_value(char* at, std::int64_t value) { return std::to_chars(at, at + 20, value).ptr; }
char* write_value(char* at, std::int32_t value) { return std::to_chars(at, at + 11, value).ptr; }
char* write_value(char* at, double value) {
  if (std::isfinite(value)) return json::write_float(at, value);
  std::memcpy(at, "null", 4);
  return at + 4;
}

// The longest text of one value and its comma.
constexpr std::size_t kLongestInt64 = 20 + 1;  // "-9223372036854775808"
constexpr std::size_t kLongestInt32 = 11 + 1;  // "-2147483648"
constexpr std::size_t kLongestNumber = json::kLongestFloat + 1;

template <class T>
constexpr std::size_t longest_value() {
  if constexpr (std::is_same_v<T, double>) return kLongestNumber;
  if constexpr (std::is_same_v<T, std::int32_t>) return kLongestInt32;
  return kLongestInt64;
}

// One column's values from `at`, comma between. A value equal to the one
// before is copied from its text: a minute's zeros and unset minimums repeat
// down a column, and a float's shortest digits cost more than a copy.
template <class T>
char* write_column(char* at, std::span<const ChunkRun> runs, T ActiveChunk::*member) {
  const char* previous = nullptr;
  std::size_t previous_size = 0;
  T previous_value{};
  for (const ChunkRun& run : runs) {
    for (const ActiveChunk& chunk : run) {
      if (previous != nullptr) *at++ = ',';
      const T value = chunk.*member;
      if (previous != nullptr && std::memcmp(&value, &previous_value, sizeof value) == 0) {
        std::memcpy(at, previous, previous_size);
        previous = at;
        at += previous_size;
        continue;
      }
      char* end = write_value(at, value);
      previous = at;
      previous_size = static_cast<std::size_t>(end - at);
      previous_value = value;
      at = end;
    }
  }
  return at;
}

}  // namespace

Json serialize_active_chunk(const ActiveChunk& c) {
  // Appended in place: the keys are distinct, and a history reply holds tens
  // of thousands of these objects, where a key search per member would cost
  // more than the members.
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(17);
  for_each_field(c, [&](std::string_view key, Json value) {
    members.emplace_back(std::string(key), std::move(value));
  });
  return out;
}

ChunkColumns::ChunkColumns(std::size_t expected) : out_(Json::object()) {
  auto& members = out_.get_ref<Json::object_t&>();
  members.reserve(17);
  for (const Field& field : kFields) {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(expected);
    members.emplace_back(std::string(field.key), std::move(list));
  }
}

void ChunkColumns::add(const ActiveChunk& c) {
  auto* member = out_.get_ref<Json::object_t&>().data();
  for_each_field(c, [&](std::string_view, Json value) {
    (member++)->second.get_ref<Json::array_t&>().push_back(std::move(value));
  });
}

Json serialize_chunk_columns(const std::vector<ActiveChunk>& chunks) {
  ChunkColumns columns(chunks.size());
  for (const ActiveChunk& c : chunks) columns.add(c);
  return columns.take();
}

std::string write_chunk_columns(std::span<const ActiveChunk> chunks) {
  const ChunkRun runs[] = {chunks};
  return write_chunk_columns(runs);
}

namespace {

// One column as its member of the object: "key":[values].
char* write_member(char* at, const Field& field, std::span<const ChunkRun> runs) {
  *at++ = '"';
  at = std::copy(field.key.begin(), field.key.end(), at);
  at = std::copy_n("\":[", 3, at);
  at = std::visit([&](auto member) { return write_column(at, runs, member); }, field.member);
  *at++ = ']';
  return at;
}

std::size_t longest_member(const Field& field, std::size_t chunks) {
  return field.key.size() + 6 +  // quotes, colon, brackets, comma
         chunks * std::visit(
                      [](auto member) {
                        using T = std::remove_cvref_t<decltype(ActiveChunk{}.*member)>;
                        return longest_value<T>();
                      },
                      field.member);
}

std::size_t longest_text(std::size_t chunks) {
  std::size_t size = 2;  // the braces
  for (const Field& field : kFields) size += longest_member(field, chunks);
  return size;
}

// Below this many chunks the text is written on the calling thread alone.
constexpr std::size_t kFewestShared = 20'000;
constexpr unsigned kMostWriters = 4;

}  // namespace

std::string write_chunk_columns(std::span<const ChunkRun> runs) {
  std::size_t count = 0;
  for (const ChunkRun& run : runs) count += run.size();
  const unsigned writers = count < kFewestShared ? 1 : std::clamp(usable_cores(), 1u, kMostWriters);
  std::string out;
  if (writers == 1) {
    // Written in place into room for the longest text: pages of the room the
    // text does not reach are never touched.
    out.resize_and_overwrite(longest_text(count), [&](char* begin, std::size_t) {
      char* at = begin;
      *at++ = '{';
      for (const Field& field : kFields) {
        if (at - begin > 1) *at++ = ',';
        at = write_member(at, field, runs);
      }
      *at++ = '}';
      return static_cast<std::size_t>(at - begin);
    });
    return out;
  }
  // A month of minutes is megabytes of text that take as long to write as
  // its rows take to read in slices: its columns are written at once, each
  // into a piece of its own, and the pieces joined.
  std::array<std::string, kFields.size()> pieces;
  std::atomic<std::size_t> next{0};
  auto write_pieces = [&] {
    for (std::size_t i = next++; i < kFields.size(); i = next++) {
      pieces[i].resize_and_overwrite(
          longest_member(kFields[i], count), [&](char* begin, std::size_t) {
            return static_cast<std::size_t>(write_member(begin, kFields[i], runs) - begin);
          });
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < writers; ++i) helpers.emplace_back(write_pieces);
    write_pieces();
  }
  std::size_t size = 2 + kFields.size();
  for (const std::string& piece : pieces) size += piece.size();
  out.reserve(size);
  out += '{';
  for (const std::string& piece : pieces) {
    if (out.size() > 1) out += ',';
    out += piece;
  }
  out += '}';
  return out;
}

}  // namespace vp::rhythm
