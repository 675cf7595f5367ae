/*
 * Describes each node kind in one table: its wire name, its variant name and the form of its
 * payload. The position in the table is the kind's number, which both the accessors and the two
 * lookups rely on. Lookups from outside data, by name or by index, return an error for anything
 * unknown, while the accessors take a kind and cannot fail.
 */
#include "document/ir_kind.hpp"

#include <array>
#include <string>

#include <fmt/format.h>

namespace vp::document {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view variant;
  PayloadForm form;
};

// The two names differ in spelling, as in "page_break" and "PageBreak", and only the first is
// accepted by ir_kind_from_name. Inserting a row in the middle renumbers all kinds after it.
constexpr std::array<KindInfo, kKindCount> kKinds = {{
    {"root", "Root", PayloadForm::Elements},
    {"paragraph", "Paragraph", PayloadForm::Nodes},
    {"text", "Text", PayloadForm::Text},
    {"ruby", "Ruby", PayloadForm::Fields},
    {"bold", "Bold", PayloadForm::OneNode},
    {"italic", "Italic", PayloadForm::OneNode},
    {"underline", "Underline", PayloadForm::OneNode},
    {"color", "Color", PayloadForm::Fields},
    {"background_color", "BackgroundColor", PayloadForm::Fields},
    {"note", "Note", PayloadForm::Text},
    {"heading", "Heading", PayloadForm::Fields},
    {"indentation", "Indentation", PayloadForm::Fields},
    {"gaiji", "Gaiji", PayloadForm::Text},
    {"kaeriten", "Kaeriten", PayloadForm::Text},
    {"alignment", "Alignment", PayloadForm::Fields},
    {"warichu", "Warichu", PayloadForm::Nodes},
    {"page_break", "PageBreak", PayloadForm::None},
    {"rule", "Rule", PayloadForm::None},
    {"image", "Image", PayloadForm::Fields},
    {"video", "Video", PayloadForm::Fields},
    {"block", "Block", PayloadForm::Fields},
    {"emphasis", "Emphasis", PayloadForm::Fields},
    {"side_line", "SideLine", PayloadForm::Fields},
    {"font_size", "FontSize", PayloadForm::Fields},
    {"font_family", "FontFamily", PayloadForm::Fields},
    {"table", "Table", PayloadForm::Fields},
    {"box", "Box", PayloadForm::Elements},
}};

// The remainder keeps the index inside the table for any value; 27 would wrap round to 0 and read
// as root.
const KindInfo& info(KvzIrKind kind) { return kKinds[static_cast<std::size_t>(kind) % kKindCount]; }

std::string expected_kind_list() {
  std::string list = "one of ";
  for (std::size_t i = 0; i < kKindCount; ++i) {
    if (i != 0) list += ", ";
    list += '`';
    list += kKinds[i].name;
    list += '`';
  }
  return list;
}

}  // namespace

std::string_view ir_kind_name(KvzIrKind kind) noexcept { return info(kind).name; }
std::string_view ir_kind_variant(KvzIrKind kind) noexcept { return info(kind).variant; }
PayloadForm ir_kind_payload_form(KvzIrKind kind) noexcept { return info(kind).form; }

Result<KvzIrKind> ir_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKindCount; ++i) {
    if (kKinds[i].name == name) return static_cast<KvzIrKind>(i);
  }
  // Put together once, when a lookup first fails, and reused afterwards.
  static const std::string list = expected_kind_list();
  return fail(fmt::format("unknown variant `{}`, expected {}", name, list));
}

Result<KvzIrKind> ir_kind_from_index(std::uint64_t index) {
  // Compared at full 64-bit width before the cast, so a large number cannot be cut down to a valid
  // kind. Index 26 gives box and 27 fails; the 27 in the message is fixed text and has to follow
  // kKindCount by hand.
  if (index < kKindCount) return static_cast<KvzIrKind>(index);
  return fail(
      fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < 27", index));
}

}  // namespace vp::document
