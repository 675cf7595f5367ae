#include "commands/project/flat_json.hpp"

#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "base/json_scanner.hpp"
#include "base/json_words.hpp"
#include "base/utf8.hpp"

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
class FlatJsonBuilder {
 public:
  FlatJsonBuilder(FlatJson& doc, std::string_view input) : doc_(doc), in_(input), s_(input) {}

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

  std::uint64_t word_at(std::size_t at) const {
    std::uint64_t w = 0;
    std::memcpy(&w, in_.data() + at, sizeof w);
    return w;
  }

  // The scanner's next byte, with the indentation of a pretty-printed file
  // (most of its bytes) passed eight at a time.
  int peek() {
    const std::size_t n = in_.size();
    std::size_t at = s_.offset();
    while (at < n) {
      if (at + 8 <= n) {
        const std::uint64_t other = json::not_spaces(word_at(at));
        if (other == 0) {
          at += 8;
          continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
          at += static_cast<std::size_t>(std::countr_zero(other)) / 8;
        }
      }
      if (at >= n) break;
      const char c = in_[at];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++at;
    }
    s_.rewind(at);
    return s_.peek();
  }

  // Where a string that holds no escape and only valid UTF-8 ends (at its
  // closing quote), from `at` after its opening quote; none for any other,
  // which the scanner reads.
  std::optional<std::size_t> plain_string_end(std::size_t at) const {
    const std::size_t n = in_.size();
    while (at < n) {
      if (at + 8 <= n && !json::word_needs_care(word_at(at))) {
        at += 8;
        continue;
      }
      const auto c = static_cast<unsigned char>(in_[at]);
      if (c == '"') return at;
      if (c == '\\' || c < 0x20) return std::nullopt;
      if (c < 0x80) {
        ++at;
        continue;
      }
      const Utf8Char ch = decode_utf8(in_, at);
      if (!ch.valid) return std::nullopt;
      at += ch.length;
    }
    return std::nullopt;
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
      int d = peek();
      if (d == ']') break;
      if (d == ',' && !first) {
        s_.advance();
        d = peek();
      } else if (d >= 0) {
        if (!first) return s_.fail_peek(Code::expected_list_comma_or_end);
        first = false;
      } else {
        return s_.fail_peek(Code::eof_list);
      }
      if (d == ']') return s_.fail_peek(Code::trailing_comma);
      if (d < 0) return s_.fail_peek(Code::eof_value);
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
      int d = peek();
      if (d == '}') break;
      if (d == ',' && !first) {
        s_.advance();
        d = peek();
      } else if (d >= 0) {
        if (!first) return s_.fail_peek(Code::expected_object_comma_or_end);
        first = false;
      } else {
        return s_.fail_peek(Code::eof_object);
      }
      if (d != '"') {
        if (d == '}') return s_.fail_peek(Code::trailing_comma);
        if (d >= 0) return s_.fail_peek(Code::key_must_be_string);
        return s_.fail_peek(Code::eof_value);
      }
      s_.advance();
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
  std::string_view in_;
  json::Scanner s_;
};

bool FlatJson::read(std::string_view input) { return FlatJsonBuilder(*this, input).document(); }

const FlatJson::Value* FlatJson::find(const Value& object, std::string_view key) const {
  for (std::uint32_t i = object.first; i != kNone; i = values_[i].next) {
    if (same_key(values_[i].key, key)) return &values_[i];
  }
  return nullptr;
}

}  // namespace vp::commands
