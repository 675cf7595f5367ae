// The quick count of the binder's summary (search.hpp).

#include <cstring>

#include "commands/project/fast_scan.hpp"
#include "commands/project/search.hpp"

namespace vp::commands {
namespace {

using Code = json::Scanner::Code;

// What a value is read for: only checked; as the document around its
// paragraphs (paragraphs and headings found and counted); or as part of a
// paragraph (the texts of its text nodes gathered).
enum class Role { check, outside, inside };

// A key or type against a word of the format: told apart by length first,
// compared as a constant number of bytes.
template <std::size_t N>
bool is(std::string_view text, const char (&word)[N]) {
  return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

bool is_paragraph_type(std::string_view type) {
  return is(type, "paragraph") || is(type, "heading");
}

// The search's walk (search.cpp) done while the bytes are read: the same
// grammar through the same scanner, so a file it refuses counts none here
// too, and each paragraph's text gathered as the walk would gather it before
// it is counted by the same function. Where a value's role would only be
// known from a later member, it gives up and the full reader counts.
class QuickCounter : FastScan {
 public:
  QuickCounter(std::string_view input, std::string_view q, std::string& paragraph)
      : FastScan(input), q_(q), text_(paragraph) {}

  std::optional<std::size_t> count() {
    if (peek() != '{') return 0;
    const bool read = root() && s_.finish();
    if (gave_up_) return std::nullopt;
    return read ? count_ : 0;
  }

 private:
  // An object's keys so far, to tell a repeated one.
  // Every object of the file makes one: its slots are left unset until
  // filled, since clearing them all cost more than reading the object.
  struct Keys {
    static constexpr std::size_t kMost = 16;
    struct Seen {
      const char* data;
      std::size_t size;
    };
    Seen seen[kMost];
    std::size_t size = 0;
  };

  bool give_up() {
    gave_up_ = true;
    return false;
  }

  bool string(std::string_view& out) {
    const std::size_t start = s_.offset();  // after the opening quote
    if (const auto end = plain_string_end(start)) {
      out = in_.substr(start, *end - start);
      s_.rewind(*end + 1);
      return true;
    }
    return s_.scan_buffered_string(out);
  }

  // A member's key, which must be new to the object and plain.
  bool key(Keys* keys, std::string_view& out) {
    const std::size_t start = s_.offset();
    const auto end = plain_string_end(start);
    if (!end) {
      std::string_view decoded;
      if (!s_.scan_buffered_string(decoded)) return false;
      return give_up();
    }
    out = in_.substr(start, *end - start);
    s_.rewind(*end + 1);
    if (!keys) return true;
    for (std::size_t i = 0; i < keys->size; ++i) {
      const std::string_view seen(keys->seen[i].data, keys->seen[i].size);
      if (seen.size() == out.size() && (out.empty() || seen.front() == out.front()) &&
          seen == out) {
        return give_up();
      }
    }
    if (keys->size == Keys::kMost) return give_up();
    keys->seen[keys->size++] = {out.data(), out.size()};
    return true;
  }

  // A string member's text, where the value is one; else the value checked.
  bool string_or_check(std::optional<std::string_view>& out) {
    if (peek() != '"') return value(Role::check);
    s_.advance();
    std::string_view text;
    if (!string(text)) return false;
    out = text;
    return true;
  }

  bool value(Role role, bool* paragraph = nullptr) {
    const int c = peek();
    if (c < 0) return s_.fail_peek(Code::eof_value);
    switch (c) {
      case 'n':
        s_.advance();
        return s_.eat_ident("ull");
      case 't':
        s_.advance();
        return s_.eat_ident("rue");
      case 'f':
        s_.advance();
        return s_.eat_ident("alse");
      case '"': {
        s_.advance();
        std::string_view text;
        return string(text);
      }
      case '[':
        return array(role);
      case '{':
        if (role == Role::outside) return outside_object(paragraph);
        if (role == Role::inside) return inside_object();
        return object([&](std::string_view) { return value(Role::check); }, nullptr);
      default: {
        if (!json::Scanner::starts_number(c)) return s_.fail_peek(Code::expected_value);
        json::Number number;
        return s_.scan_number(number);
      }
    }
  }

  bool array(Role role) {
    if (!s_.descend()) return false;
    s_.advance();
    bool first = true;
    for (;;) {
      const int d = s_.next_element(first, [this] { return peek(); });
      if (d == json::Scanner::kClosed) break;
      if (d == json::Scanner::kFailed) return false;
      if (!value(role)) return false;
    }
    s_.ascend();
    s_.advance();
    return true;
  }

  // Reads an object, `member(key)` reading each member's value; its keys
  // are told apart where `keys` is given.
  template <class Member>
  bool object(Member&& member, Keys* keys) {
    if (!s_.descend()) return false;
    s_.advance();
    bool first = true;
    for (;;) {
      const int d = s_.next_member(first, [this] { return peek(); });
      if (d == json::Scanner::kClosed) break;
      if (d == json::Scanner::kFailed) return false;
      std::string_view name;
      if (!key(keys, name)) return false;
      if (!s_.colon()) return false;
      if (!member(name)) return false;
    }
    s_.ascend();
    s_.advance();
    return true;
  }

  bool root() {
    bool content = false;
    return object(
        [&](std::string_view name) {
          if (!is(name, "content")) return value(Role::check);
          if (content) return give_up();
          content = true;
          return value(Role::outside);
        },
        nullptr);
  }

  // An object around paragraphs: a paragraph or heading itself (its "type"
  // first), one wrapped with its attributes ({"attributes", "node"}), or one
  // whose members are searched.
  bool outside_object(bool* is_paragraph) {
    Keys keys;
    bool paragraph = false, attributes = false, node_paragraph = false;
    const std::size_t before = count_;
    std::size_t in_node = 0;
    const bool read = object(
        [&](std::string_view name) {
          const bool first = keys.size == 1;
          if (paragraph) {
            // The paragraph's own "node" would make it a wrapper.
            if (is(name, "node")) return give_up();
            return value(Role::inside);
          }
          if (is(name, "type")) {
            std::optional<std::string_view> type;
            if (!string_or_check(type)) return false;
            if (type && is_paragraph_type(*type)) {
              if (!first) return give_up();
              paragraph = true;
              text_.clear();
            }
            return true;
          }
          if (is(name, "attributes")) attributes = true;
          if (!is(name, "node")) return value(Role::outside);
          const bool object_value = peek() == '{';
          const std::size_t at = count_;
          bool node_is_paragraph = false;
          if (!value(Role::outside, &node_is_paragraph)) return false;
          node_paragraph = object_value && node_is_paragraph;
          in_node = count_ - at;
          return true;
        },
        &keys);
    if (!read) return false;
    if (paragraph) {
      count_ = before + count_search_fragments(text_, q_);
    } else if (attributes && node_paragraph) {
      count_ = before + in_node;
    }
    if (is_paragraph) *is_paragraph = paragraph;
    return true;
  }

  // An object inside a paragraph: a text node (its "type" first) gives its
  // "data" (or, without one, its "text") before the texts of its other
  // members; any other gives those of all its members.
  bool inside_object() {
    Keys keys;
    bool text_node = false, own_read = false, others = false;
    std::size_t text_at = std::string::npos, text_end = 0;
    return object(
        [&](std::string_view name) {
          const bool first = keys.size == 1;
          if (is(name, "type")) {
            std::optional<std::string_view> type;
            if (!string_or_check(type)) return false;
            if (type && is(*type, "text")) {
              if (!first) return give_up();
              text_node = true;
            }
            return true;
          }
          if (text_node && is(name, "data")) {
            own_read = true;
            if (text_at != std::string::npos) {
              // A "text" taken before: "data" has the say.
              if (text_.size() != text_end) return give_up();
              text_.resize(text_at);
            }
            std::optional<std::string_view> data;
            if (!string_or_check(data)) return false;
            if (data) {
              if (others) return give_up();
              text_ += *data;
            }
            return true;
          }
          if (text_node && is(name, "text")) {
            if (own_read) return value(Role::check);
            std::optional<std::string_view> text;
            if (!string_or_check(text)) return false;
            if (text) {
              if (others) return give_up();
              text_at = text_.size();
              text_ += *text;
              text_end = text_.size();
            }
            return true;
          }
          const std::size_t at = text_.size();
          if (!value(Role::inside)) return false;
          others |= text_.size() != at;
          return true;
        },
        &keys);
  }

  std::string_view q_;
  std::string& text_;
  std::size_t count_ = 0;
  bool gave_up_ = false;
};

}  // namespace

std::optional<std::size_t> quick_count_file_matches(std::string_view file_bytes,
                                                    std::string_view lower_query,
                                                    std::string& paragraph) {
  return QuickCounter(file_bytes, lower_query, paragraph).count();
}

}  // namespace vp::commands
