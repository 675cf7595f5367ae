/*
 * Turns ruby styles into names and written notation, and names back into styles, all from one
 * constant table with a row per style. A style reaches its row by the enumeration's value; a name
 * is found by scanning the rows, and the JSON reader unwraps its value and then goes through the
 * same scan. Nothing but constant data is kept between calls, so they may come in any order.
 */
#include "interchange/ruby/ruby_style.hpp"

#include <fmt/format.h>

namespace vp::interchange {
namespace {

// The views point at string literals, so a name handed out by ruby_style_name stays valid for the
// whole run.
struct StyleRow {
  RubyStyle style;
  std::string_view name;
  std::string_view before;  // ahead of the base
  std::string_view middle;  // between base and reading
  std::string_view after;   // after the reading
};

// Indexed by the enumeration's value.
constexpr std::array<StyleRow, kRubyStyleCount> kRows{{
    {RubyStyle::aozora, "aozora", "｜", "《", "》"},
    {RubyStyle::narou_parentheses_full, "narou_parentheses_full", "", "（", "）"},
    {RubyStyle::narou_parentheses_half, "narou_parentheses_half", "", "(", ")"},
    {RubyStyle::narou_bar_parentheses_full, "narou_bar_parentheses_full", "｜", "（", "）"},
    {RubyStyle::narou_bar_parentheses_half, "narou_bar_parentheses_half", "｜", "(", ")"},
    {RubyStyle::kakuyomu_short, "kakuyomu_short", "", "《", "》"},
    {RubyStyle::alphapolis_hash, "alphapolis_hash", "#", "__", "__#"},
    {RubyStyle::alphapolis_aozora, "alphapolis_aozora", "｜", "《", "》"},
    {RubyStyle::pixiv_old, "pixiv_old", "[[rb:", " > ", "]]"},
    {RubyStyle::pixiv_new, "pixiv_new", "[ruby:", "/", "]"},
    {RubyStyle::everystar_bracket_full, "everystar_bracket_full", "", "［", "］"},
    {RubyStyle::everystar_bracket_half, "everystar_bracket_half", "", "[", "]"},
    {RubyStyle::everystar_bar_bracket_full, "everystar_bar_bracket_full", "｜", "［", "］"},
    {RubyStyle::everystar_bar_bracket_half, "everystar_bar_bracket_half", "｜", "[", "]"},
    {RubyStyle::hameln_tag, "hameln_tag", "[r:", "/", "]"},
    {RubyStyle::maho_parentheses, "maho_parentheses", "(", "/", ")"},
    {RubyStyle::html, "html", "<ruby>", "<rt>", "</rt></ruby>"},
    {RubyStyle::epub, "epub", "<ruby>", "<rt>", "</rt></ruby>"},
    {RubyStyle::strip, "strip", "", "", ""},
}};

// The cast is the whole lookup, so a row must stand at its enumerator's position: a new style
// needs the enumerator, a row at the same place and a higher kRubyStyleCount.
const StyleRow& row(RubyStyle style) { return kRows[static_cast<std::size_t>(style)]; }

std::string name_list() {
  std::string list;
  for (const StyleRow& r : kRows) {
    if (!list.empty()) list += ", ";
    list += r.name;
  }
  return list;
}

}  // namespace

const std::array<RubyStyle, kRubyStyleCount>& all_ruby_styles() {
  static const std::array<RubyStyle, kRubyStyleCount> styles = [] {
    std::array<RubyStyle, kRubyStyleCount> out{};
    for (std::size_t i = 0; i < kRows.size(); ++i) out[i] = kRows[i].style;
    return out;
  }();
  return styles;
}

std::string_view ruby_style_name(RubyStyle style) { return row(style).name; }

std::optional<RubyStyle> ruby_style_from_name(std::string_view name) {
  for (const StyleRow& r : kRows) {
    if (r.name == name) return r.style;
  }
  return std::nullopt;
}

Result<RubyStyle> ruby_style_from_json(const Json& value) {
  const Json* name = &value;
  // The size test comes before begin(), since an empty object has no first entry to read.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    if (auto style = ruby_style_from_name(value.begin().key())) return *style;
    return fail(fmt::format("Unknown ruby style \"{}\"; the ruby styles are: {}",
                            value.begin().key(), name_list()));
  }
  // Objects of another shape end up here too: {"aozora":1} is refused as an object, not as an
  // unknown name.
  if (!name->is_string()) {
    return fail(fmt::format("A ruby style must be a name, not a JSON {}; the ruby styles are: {}",
                            value.type_name(), name_list()));
  }
  const auto& text = name->get_ref<const std::string&>();
  if (auto style = ruby_style_from_name(text)) return *style;
  return fail(fmt::format("Unknown ruby style \"{}\"; the ruby styles are: {}", text, name_list()));
}

std::string format_ruby_text(RubyStyle style, std::string_view base, std::string_view reading) {
  // Through the table, the empty strip row would join both parts: 漢字 with かんじ would give 漢字かんじ.
  if (style == RubyStyle::strip) return std::string(base);
  const StyleRow& r = row(style);
  std::string out;
  // Sizes are in bytes: aozora with 漢字 and かんじ reserves 3 + 6 + 3 + 9 + 3 = 24.
  out.reserve(r.before.size() + base.size() + r.middle.size() + reading.size() + r.after.size());
  out.append(r.before).append(base).append(r.middle).append(reading).append(r.after);
  return out;
}

}  // namespace vp::interchange
