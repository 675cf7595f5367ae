#pragma once
// The 27 kinds of document node. The index is fixed: the buffered array form
// names a kind by it, and warnings of the editor adapter show it.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace vp::document {

enum class KvzIrKind : std::uint8_t {
  Root = 0,
  Paragraph = 1,
  Text = 2,
  Ruby = 3,
  Bold = 4,
  Italic = 5,
  Underline = 6,
  Color = 7,
  BackgroundColor = 8,
  Note = 9,
  Heading = 10,
  Indentation = 11,
  Gaiji = 12,
  Kaeriten = 13,
  Alignment = 14,
  Warichu = 15,
  PageBreak = 16,
  Rule = 17,
  Image = 18,
  Video = 19,
  Block = 20,
  Emphasis = 21,
  SideLine = 22,
  FontSize = 23,
  FontFamily = 24,
  Table = 25,
  Box = 26,
};

inline constexpr std::size_t kKindCount = 27;

// The payload form a kind carries.
enum class PayloadForm : std::uint8_t { Elements, Nodes, Text, OneNode, Fields, None };

// "root", "background_color", …: the lower-case wire name.
std::string_view ir_kind_name(KvzIrKind kind) noexcept;
// "Root", "BackgroundColor", …: the variant name used in reader messages.
std::string_view ir_kind_variant(KvzIrKind kind) noexcept;
PayloadForm ir_kind_payload_form(KvzIrKind kind) noexcept;
constexpr std::uint8_t ir_kind_index(KvzIrKind kind) noexcept {
  return static_cast<std::uint8_t>(kind);
}

// Exact, case-sensitive match on the wire names; fails with
// "unknown variant `{name}`, expected one of `root`, … `box`".
Result<KvzIrKind> ir_kind_from_name(std::string_view name);

// 0 to 26; larger values fail with
// "invalid value: integer `{n}`, expected variant index 0 <= i < 27".
Result<KvzIrKind> ir_kind_from_index(std::uint64_t index);

}  // namespace vp::document
