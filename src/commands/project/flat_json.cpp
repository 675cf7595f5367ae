#include "commands/project/flat_json.hpp"

#include <optional>
#include <unordered_map>

#include "base/json_scanner.hpp"
#include "commands/project/fast_scan.hpp"

namespace vp::commands {

using Code = json::Scanner::Code;

namespace {

// Most keys a document's objects compare differ in length or in their first
// byte ("type" and "data"): those are told apart without a call to memcmp.
bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

}  // namespace

// The tree parser's steps (json_parser.cpp), each value appended to the array
// and linked to its container instead of allocated on its own.
class FlatJsonBuilder : FastScan {
 public:
  FlatJsonBuilder(FlatJson& doc, std::string_view input) : FastScan(input), doc_(doc) {}

  bool document() {
    doc_.values_.clear();
    doc_.unescaped_.clear();
    return value() && s_.finish();
  }

 private:
  // Objects up to this many members are searched directly for a repeated
  // key; larger ones get an index, so a hostile file cannot make it slow.
  static constexpr std::size_t kDirect = 16;

  std::uint32_t add(FlatJson::Kind kind) {
    doc_.values_.push_back(FlatJson::Value{.kind = kind});
    return static_cast<std::uint32_t>(doc_.values_.size() - 1);
  }

  bool string(std::string_view& out) {
    const std::size_t start = s_.offset();  // after the opening quote
    // Most strings are plain: a view of the input, without the scanner's copy.
    if (const auto end = plain_string_end(start)) {
      out = in_.substr(start, *end - start);
      s_.rewind(*end + 1);
      return true;
    }
    std::string_view decoded;
    if (!s_.scan_buffered_string(decoded)) return false;
    if (s_.offset() - start - 1 == decoded.size()) {
      out = in_.substr(start, decoded.size());
    } else {
      out = doc_.unescaped_.emplace_back(decoded);
    }
    return true;
  }

  bool value() {
    const int c = peek();
    if (c < 0) return s_.fail_peek(Code::eof_value);
    switch (c) {
      case 'n':
        s_.advance();
        add(FlatJson::Kind::null);
        return s_.eat_ident("ull");
      case 't':
        s_.advance();
        add(FlatJson::Kind::boolean);
        return s_.eat_ident("rue");
      case 'f':
        s_.advance();
        add(FlatJson::Kind::boolean);
        return s_.eat_ident("alse");
      case '"': {
        s_.advance();
        std::string_view text;
        if (!string(text)) return false;
        doc_.values_[add(FlatJson::Kind::string)].text = text;
        return true;
      }
      case '[':
        return array();
      case '{':
        return object();
      default: {
        if (!json::Scanner::starts_number(c)) return s_.fail_peek(Code::expected_value);
        json::Number number;
        add(FlatJson::Kind::number);
        return s_.scan_number(number);
      }
    }
  }

  bool array() {
    if (!s_.descend()) return false;
    s_.advance();
    const std::uint32_t self = add(FlatJson::Kind::array);
    std::uint32_t last = FlatJson::kNone;
    bool first = true;
    for (;;) {
      const int d = s_.next_element(first, [this] { return peek(); });
      if (d == json::Scanner::kClosed) break;
      if (d == json::Scanner::kFailed) return false;
      const auto element = static_cast<std::uint32_t>(doc_.values_.size());
      if (!value()) return false;
      link(self, last, element);
    }
    s_.ascend();
    s_.advance();
    return true;
  }

  bool object() {
    if (!s_.descend()) return false;
    s_.advance();
    const std::uint32_t self = add(FlatJson::Kind::object);
    std::uint32_t last = FlatJson::kNone;
    std::size_t members = 0;
    std::unordered_map<std::string_view, std::uint32_t> index;
    bool first = true;
    for (;;) {
      const int d = s_.next_member(first, [this] { return peek(); });
      if (d == json::Scanner::kClosed) break;
      if (d == json::Scanner::kFailed) return false;
      std::string_view key;
      if (!string(key)) return false;
      if (!s_.colon()) return false;
      const std::uint32_t existing = find(self, members, index, key);
      const auto member = static_cast<std::uint32_t>(doc_.values_.size());
      if (!value()) return false;
      if (existing == FlatJson::kNone) {
        doc_.values_[member].key = key;
        link(self, last, member);
        if (++members > kDirect) {
          if (index.empty()) {
            for (std::uint32_t i = doc_.values_[self].first; i != FlatJson::kNone;
                 i = doc_.values_[i].next) {
              index.emplace(doc_.values_[i].key, i);
            }
          } else {
            index.emplace(key, member);
          }
        }
      } else {
        // A repeated key keeps its place and takes the later value; the
        // earlier value stays in the array, unreachable.
        FlatJson::Value& kept = doc_.values_[existing];
        const FlatJson::Value& later = doc_.values_[member];
        kept.text = later.text;
        kept.first = later.first;
        kept.kind = later.kind;
      }
    }
    s_.ascend();
    s_.advance();
    return true;
  }

  std::uint32_t find(std::uint32_t object, std::size_t members,
                     const std::unordered_map<std::string_view, std::uint32_t>& index,
                     std::string_view key) const {
    if (members > kDirect) {
      auto it = index.find(key);
      return it == index.end() ? FlatJson::kNone : it->second;
    }
    for (std::uint32_t i = doc_.values_[object].first; i != FlatJson::kNone;
         i = doc_.values_[i].next) {
      if (same_key(doc_.values_[i].key, key)) return i;
    }
    return FlatJson::kNone;
  }

  void link(std::uint32_t container, std::uint32_t& last, std::uint32_t child) {
    if (last == FlatJson::kNone) {
      doc_.values_[container].first = child;
    } else {
      doc_.values_[last].next = child;
    }
    last = child;
  }

  FlatJson& doc_;
};

bool FlatJson::read(std::string_view input) { return FlatJsonBuilder(*this, input).document(); }

const FlatJson::Value* FlatJson::find(const Value& object, std::string_view key) const {
  for (std::uint32_t i = object.first; i != kNone; i = values_[i].next) {
    if (same_key(values_[i].key, key)) return &values_[i];
  }
  return nullptr;
}

}  // namespace vp::commands
