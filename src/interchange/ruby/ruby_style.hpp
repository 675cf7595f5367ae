#pragma once
// The ruby (reading) notations an export can write, and how one ruby pair is
// written in each of them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vp::interchange {

// Declaration order is the order the names are listed in, also in errors.
enum class RubyStyle {
  aozora,
  narou_parentheses_full,
  narou_parentheses_half,
  narou_bar_parentheses_full,
  narou_bar_parentheses_half,
  kakuyomu_short,
  alphapolis_hash,
  alphapolis_aozora,
  pixiv_old,
  pixiv_new,
  everystar_bracket_full,
  everystar_bracket_half,
  everystar_bar_bracket_full,
  everystar_bar_bracket_half,
  hameln_tag,
  maho_parentheses,
  html,
  epub,
  strip,
};

inline constexpr std::size_t kRubyStyleCount = 19;

// Every style, in declaration order.
const std::array<RubyStyle, kRubyStyleCount>& all_ruby_styles();

// The style's only text form, used in JSON and on the command line.
std::string_view ruby_style_name(RubyStyle style);
// Exact, case-sensitive lookup of a name.
std::optional<RubyStyle> ruby_style_from_name(std::string_view name);

// A style as a JSON value: the name as a string, or an object whose only key is
// the name and whose value is null. Refusals quote the value (or name its JSON
// type) and list the names.
Result<RubyStyle> ruby_style_from_json(const Json& value);

// Writes one ruby pair in `style`; base and reading go in unchanged (callers
// escape the result for their format). `strip` keeps the base alone.
std::string format_ruby_text(RubyStyle style, std::string_view base, std::string_view reading);

}  // namespace vp::interchange
