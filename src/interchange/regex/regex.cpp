#include "interchange/regex/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace vp::interchange {
namespace {

// Generous for real prose (a line of ruby or annotations needs a few thousand
// steps) and small enough that a pathological line stops in milliseconds.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 10'000;

std::string engine_message(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

struct Regex::Compiled {
  std::string source;
  pcre2_code* code = nullptr;
  // The same pattern compiled anchored, for match_at: the JIT runs only
  // patterns compiled so, and anchoring at match time would fall back to the
  // far slower interpreter.
  pcre2_code* anchored = nullptr;
  pcre2_match_context* context = nullptr;
  std::size_t groups = 0;
  ~Compiled() {
    if (context) pcre2_match_context_free(context);
    if (code) pcre2_code_free(code);
    if (anchored) pcre2_code_free(anchored);
  }
};

std::string_view RegexMatch::group(std::string_view subject, std::size_t number) const {
  if (number == 0) return subject.substr(begin, end - begin);
  if (number > group_count || !groups[number - 1].set) return {};
  const Span& span = groups[number - 1];
  return subject.substr(span.begin, span.end - span.begin);
}

Result<Regex> Regex::compile(std::string_view pattern) {
  auto compiled = std::make_unique<Compiled>();
  compiled->source = std::string(pattern);
  int error = 0;
  PCRE2_SIZE offset = 0;
  const auto compile_with = [&](uint32_t options) {
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | options, &error, &offset, nullptr);
    // JIT is an optimisation: where it is unavailable the interpreter runs.
    if (code) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
  };
  compiled->code = compile_with(0);
  if (compiled->code) compiled->anchored = compile_with(PCRE2_ANCHORED);
  if (!compiled->code || !compiled->anchored) {
    return fail(fmt::format("The pattern \"{}\" does not compile at offset {}: {}", pattern, offset,
                            engine_message(error)));
  }
  compiled->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  uint32_t count = 0;
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &count);
  compiled->groups = count;
  if (count > RegexMatch::kMaxGroups) {
    return fail(fmt::format("The pattern \"{}\" has {} capture groups; at most {} are kept",
                            pattern, count, RegexMatch::kMaxGroups));
  }
  return Regex(std::move(compiled));
}

Regex Regex::constant(std::string_view pattern) {
  auto regex = compile(pattern);
  if (!regex) {
    std::fprintf(stderr, "%s\n", regex.error().c_str());
    std::abort();
  }
  return std::move(*regex);
}

Regex::Regex(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::size_t Regex::group_count() const { return compiled_->groups; }
const std::string& Regex::source() const { return compiled_->source; }

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t start) const {
  return run(subject, start, false);
}

std::optional<RegexMatch> Regex::match_at(std::string_view subject, std::size_t start) const {
  return run(subject, start, true);
}

std::optional<RegexMatch> Regex::run(std::string_view subject, std::size_t start,
                                     bool anchored) const {
  if (start > subject.size()) return std::nullopt;
  // Scratch space is per thread, so that one compiled pattern serves many
  // threads; it is made once per thread with room for the most groups any
  // pattern here has, and grown for a pattern with more.
  struct Scratch {
    pcre2_match_data* data = nullptr;
    std::size_t pairs = 0;
    ~Scratch() {
      if (data) pcre2_match_data_free(data);
    }
  };
  thread_local Scratch scratch;
  if (scratch.pairs < compiled_->groups + 1) {
    if (scratch.data) pcre2_match_data_free(scratch.data);
    scratch.pairs = std::max<std::size_t>(compiled_->groups + 1, 16);
    scratch.data = pcre2_match_data_create(static_cast<uint32_t>(scratch.pairs), nullptr);
    if (!scratch.data) {
      scratch.pairs = 0;
      return std::nullopt;
    }
  }
  pcre2_match_data* data = scratch.data;
  const int rc = pcre2_match(anchored ? compiled_->anchored : compiled_->code,
                             reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                             PCRE2_NO_UTF_CHECK, data, compiled_->context);
  std::optional<RegexMatch> result;
  if (rc > 0) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    RegexMatch match;
    match.begin = ovector[0];
    match.end = ovector[1];
    match.group_count = compiled_->groups;
    for (std::size_t i = 1; i <= compiled_->groups; ++i) {
      if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET) {
        match.groups[i - 1] = {ovector[2 * i], ovector[2 * i + 1], true};
      }
    }
    result = std::move(match);
  }
  return result;
}

std::size_t find_literal(std::string_view text, std::string_view literal, std::size_t from) {
  if (literal.empty()) return from <= text.size() ? from : std::string_view::npos;
  const std::size_t last = literal.size() - 1;
  // Candidates are the places of the last byte from here on.
  std::size_t at = from + last;
  while (at < text.size()) {
    const void* hit = std::memchr(text.data() + at, literal[last], text.size() - at);
    if (!hit) break;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    // The byte before the last one first: it tells "《" from "お", which end
    // alike, without a call.
    // The literals searched for are a few bytes long (a full-width bracket
    // is three): comparing them here costs less than a call.
    if (last == 0 || text[at - 1] == literal[last - 1]) {
      std::size_t k = last > 0 ? last - 1 : 0;
      const char* start = text.data() + at - last;
      while (k > 0 && start[k - 1] == literal[k - 1]) --k;
      if (k == 0) return at - last;
    }
    ++at;
  }
  return std::string_view::npos;
}

}  // namespace vp::interchange
