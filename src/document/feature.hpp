#pragma once
// The text features of the document model. Block nodes name the feature they
// carry, the editor's action descriptors say which feature an action belongs
// to, and the feature registry lists them for the interface. On the wire a
// feature is its member name exactly ("BackgroundColor"), unlike node kinds.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp::document {

enum class Feature : std::uint8_t {
  Body = 0,
  Heading = 1,
  Bold = 2,
  Italic = 3,
  Underline = 4,
  Ruby = 5,
  Color = 6,
  BackgroundColor = 7,
  Image = 8,
  Video = 9,
  Vertical = 10,
  Note = 11,
  Indentation = 12,
  Gaiji = 13,
  Kaeriten = 14,
  Alignment = 15,
  Warichu = 16,
  PageBreak = 17,
  Rule = 18,
  Emphasis = 19,
  SideLine = 20,
  FontSize = 21,
  FontFamily = 22,
  Table = 23,
  Box = 24,
};

inline constexpr std::size_t kFeatureCount = 25;

// Every feature in index order.
const std::array<Feature, kFeatureCount>& all_features() noexcept;

// The member name, "Body" … "Box".
std::string_view feature_name(Feature feature) noexcept;

// Appends the member name as a JSON string to a compact JSON text.
void feature_name(Feature feature, std::string& out);

// Exact, case-sensitive; no aliases, no index form. Fails with
// "unknown variant `{name}`, expected one of `Body`, … `Box`".
Result<Feature> feature_from_name(std::string_view name);

// A set of features, small enough to pass by value.
class FeatureSet {
 public:
  constexpr FeatureSet() = default;
  constexpr FeatureSet(std::initializer_list<Feature> features) {
    for (Feature f : features) insert(f);
  }
  constexpr void insert(Feature f) { bits_ |= bit(f); }
  constexpr void erase(Feature f) { bits_ &= ~bit(f); }
  [[nodiscard]] constexpr bool contains(Feature f) const { return (bits_ & bit(f)) != 0; }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }

 private:
  static constexpr std::uint32_t bit(Feature f) {
    return std::uint32_t{1} << static_cast<unsigned>(f);
  }
  std::uint32_t bits_ = 0;
};

// The features of the system's own project format: every one but Vertical.
FeatureSet project_format_features() noexcept;

}  // namespace vp::document
