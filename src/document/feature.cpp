/*
 * Converts features to their names and back through one table in which an entry's position is the
 * enumerator's number. The list of all features is made by casting those same positions, so the
 * enumeration must stay gapless from 0 and agree with the table.
 */
#include "document/feature.hpp"

#include <fmt/format.h>

namespace vp::document {
namespace {

// Entry 10 is "Vertical" because Feature::Vertical is 10. An entry left out would shift the later
// names and leave an empty one at the end, without a compile error.
constexpr std::array<std::string_view, kFeatureCount> kNames = {
    "Body",        "Heading",         "Bold",     "Italic",    "Underline",  "Ruby",
    "Color",       "BackgroundColor", "Image",    "Video",     "Vertical",   "Note",
    "Indentation", "Gaiji",           "Kaeriten", "Alignment", "Warichu",    "PageBreak",
    "Rule",        "Emphasis",        "SideLine", "FontSize",  "FontFamily", "Table",
    "Box"};

constexpr std::array<Feature, kFeatureCount> make_all() {
  std::array<Feature, kFeatureCount> all{};
  for (std::size_t i = 0; i < kFeatureCount; ++i) all[i] = static_cast<Feature>(i);
  return all;
}

constexpr std::array<Feature, kFeatureCount> kAll = make_all();

std::string expected_list() {
  std::string list = "one of ";
  for (std::size_t i = 0; i < kFeatureCount; ++i) {
    if (i != 0) list += ", ";
    list += '`';
    list += kNames[i];
    list += '`';
  }
  return list;
}

}  // namespace

const std::array<Feature, kFeatureCount>& all_features() noexcept { return kAll; }

std::string_view feature_name(Feature feature) noexcept {
  const auto index = static_cast<std::size_t>(feature);
  // A value outside the enumeration gives an empty view instead of reading past the table.
  return index < kFeatureCount ? kNames[index] : std::string_view{};
}

void feature_name(Feature feature, std::string& out) {
  // The names are plain identifiers: nothing in them needs escaping.
  out += '"';
  out += feature_name(feature);
  out += '"';
}

Result<Feature> feature_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kFeatureCount; ++i) {
    if (kNames[i] == name) return static_cast<Feature>(i);
  }
  // Built on the first failed lookup and kept for later ones, so successful lookups never pay for
  // it.
  static const std::string list = expected_list();
  return fail(fmt::format("unknown variant `{}`, expected {}", name, list));
}

FeatureSet project_format_features() noexcept {
  FeatureSet set;
  for (Feature f : kAll) {
    if (f != Feature::Vertical) set.insert(f);
  }
  return set;
}

}  // namespace vp::document
