/*
 * Builds a Json tree from text by recursive descent over one Scanner. parse_value looks at the
 * next character and either reads a scalar or hands over to parse_array or parse_object, which
 * call it back for their contents. A failure travels up as false with its reason left in the
 * scanner, and parse turns that into the error result. KeyIndex tells parse_object whether a key
 * is already in the object.
 */
#include "base/json_parser.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vp::json {

namespace {

using Code = Scanner::Code;

// Finds repeated keys of a large object in constant time; small objects are
// searched directly.
class KeyIndex {
 public:
  static constexpr std::size_t kDirect = 16;

  std::size_t find(const Json::object_t& obj, std::string_view key) {
    if (obj.size() <= kDirect) {
      for (std::size_t i = 0; i < obj.size(); ++i) {
        if (obj.data()[i].first == key) return i;
      }
      return npos;
    }
    // First reached with 17 members: 64 slots are fewer than 68, so rebuild makes 128, which serve
    // until 65 members need 512.
    if (slots_.empty() || obj.size() * 2 > slots_.size()) rebuild(obj);
    const std::size_t mask = slots_.size() - 1;
    // Walks on past other keys that share a slot; at least half the slots are empty, so the walk
    // ends at the key or at a zero.
    for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      const std::uint32_t v = slots_[s];
      if (v == 0) return npos;
      if (obj.data()[v - 1].first == key) return v - 1;
    }
  }

  // Records the member just appended (only once the index is in use).
  void added(const Json::object_t& obj) {
    if (slots_.empty()) return;
    if (obj.size() * 2 > slots_.size()) {
      // The rebuild already takes in the new member, so a further insert would enter it twice.
      rebuild(obj);
      return;
    }
    insert(obj.back().first, obj.size() - 1);
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void rebuild(const Json::object_t& obj) {
    std::size_t size = 64;
    while (size < obj.size() * 4) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < obj.size(); ++i) insert(obj.data()[i].first, i);
  }

  void insert(std::string_view key, std::size_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash(key) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(index + 1);
  }

  // Holds member positions plus one, with zero for a free slot. The length is a power of two, so
  // that size minus one works as a mask, and positions stay right when the object's storage moves.
  std::vector<std::uint32_t> slots_;
};

bool parse_array(Scanner& s, Json& out) {
  if (!s.descend()) return false;
  s.advance();
  out = Json::array();
  auto& arr = out.get_ref<Json::array_t&>();
  bool first = true;
  for (;;) {
    const int d = s.next_element(first, [&s] { return s.peek(); });
    if (d == Scanner::kClosed) break;
    if (d == Scanner::kFailed) return false;
    arr.emplace_back();
    if (!parse_value(s, arr.back())) return false;
  }
  s.ascend();
  s.advance();
  return true;
}

bool parse_object(Scanner& s, Json& out) {
  if (!s.descend()) return false;
  s.advance();
  out = Json::object();
  auto& obj = out.get_ref<Json::object_t&>();
  KeyIndex index;
  bool first = true;
  for (;;) {
    const int d = s.next_member(first, [&s] { return s.peek(); });
    if (d == Scanner::kClosed) break;
    if (d == Scanner::kFailed) return false;
    std::string_view key;
    if (!s.scan_buffered_string(key)) return false;
    if (!s.colon()) return false;
    const std::size_t existing = index.find(obj, key);
    if (existing == KeyIndex::npos) {
      // The key is copied into the object before the value is read, and the view is not used after
      // that. emplace_back skips the ordered map's own search for the key, so find must have run
      // first.
      obj.emplace_back(Json::object_t::key_type(key), Json());
      index.added(obj);
      if (!parse_value(s, obj.back().second)) return false;
    } else {
      // A repeated key keeps its place and takes the later value.
      Json later;
      // Read apart from the object, so the old value is replaced only by one that parsed whole.
      if (!parse_value(s, later)) return false;
      obj.data()[existing].second = std::move(later);
    }
  }
  s.ascend();
  s.advance();
  return true;
}

}  // namespace

bool parse_value(Scanner& s, Json& out) {
  const int c = s.peek();
  if (c < 0) return s.fail_peek(Code::eof_value);
  switch (c) {
    case 'n':
      s.advance();
      if (!s.eat_ident("ull")) return false;
      out = nullptr;
      return true;
    case 't':
      s.advance();
      if (!s.eat_ident("rue")) return false;
      out = true;
      return true;
    case 'f':
      s.advance();
      if (!s.eat_ident("alse")) return false;
      out = false;
      return true;
    case '"': {
      s.advance();
      std::string_view text;
      if (!s.scan_buffered_string(text)) return false;
      out = Json::string_t(text);
      return true;
    }
    case '[':
      return parse_array(s, out);
    case '{':
      return parse_object(s, out);
    default: {
      if (!Scanner::starts_number(c)) return s.fail_peek(Code::expected_value);
      Number num;
      if (!s.scan_number(num)) return false;
      switch (num.kind) {
        case Number::Kind::unsigned_int:
          out = num.u;
          break;
        case Number::Kind::signed_int:
          out = num.i;
          break;
        case Number::Kind::floating:
          out = num.f;
          break;
      }
      return true;
    }
  }
}

Result<Json> parse(std::string_view text) {
  Scanner scanner(text);
  Json value;
  // The order matters: finish is tried only once a whole value was read, so an error inside the
  // value is the one reported.
  if (!parse_value(scanner, value) || !scanner.finish()) return fail(scanner.error());
  return value;
}

}  // namespace vp::json
