#pragma once
// Compiled regular expressions for imported text. Patterns are UTF-8 with
// Unicode-aware classes, matched leftmost-first with backtracking semantics.
// Every match runs under a match and depth limit, so a hostile line costs a
// bounded amount of work: a match that hits a limit counts as no match and the
// text stays plain text.

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp::interchange {

// One match: the whole match and its capture groups as byte ranges of the
// subject. A group that did not take part is empty and marked unset.
struct RegexMatch {
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool set = false;
  };
  // The most capture groups a pattern may have: matches are made for every
  // token of a book, so they carry their groups inline, without allocating.
  static constexpr std::size_t kMaxGroups = 4;

  std::size_t begin = 0;
  std::size_t end = 0;
  std::array<Span, kMaxGroups> groups{};  // groups[0] is capture group 1
  std::size_t group_count = 0;

  std::string_view group(std::string_view subject, std::size_t number) const;
};

class Regex {
 public:
  // Compiles `pattern`; a pattern of the program that does not compile is a
  // defect, so the error carries the engine's message and offset. Patterns
  // with more than RegexMatch::kMaxGroups capture groups are refused.
  static Result<Regex> compile(std::string_view pattern);
  // For the program's own constant patterns: aborts with the engine's message.
  static Regex constant(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // First match starting at or after byte `start`. `subject` must be valid
  // UTF-8 and `start` a character boundary: the callers decode or validate
  // once, and checking again on every call would make scanning a line
  // quadratic.
  std::optional<RegexMatch> find(std::string_view subject, std::size_t start = 0) const;
  // A match that starts exactly at `start`.
  std::optional<RegexMatch> match_at(std::string_view subject, std::size_t start) const;

  std::size_t group_count() const;
  const std::string& source() const;

 private:
  struct Compiled;
  explicit Regex(std::unique_ptr<Compiled> compiled);
  std::optional<RegexMatch> run(std::string_view subject, std::size_t start, bool anchored) const;
  std::unique_ptr<Compiled> compiled_;
};

// The first occurrence of `literal` in `text` at or after byte `from`, or npos.
// It looks for the literal's last byte: in Japanese UTF-8 the first byte of a
// character is the same for whole scripts (E3 for every kana), so a search
// led by it, as std::string_view::find is, stops at almost every character.
std::size_t find_literal(std::string_view text, std::string_view literal, std::size_t from = 0);

// Whether `literal` stands at byte `pos` (at most text.size()) of `text`.
// Inlined, a literal's length is known and the test is a load or two, where
// starts_with on a substr calls memcmp: the tokenizer asks at every bracket.
[[gnu::always_inline]] inline bool literal_at(std::string_view text, std::size_t pos,
                                              std::string_view literal) {
  return text.size() - pos >= literal.size() &&
         std::memcmp(text.data() + pos, literal.data(), literal.size()) == 0;
}

}  // namespace vp::interchange
