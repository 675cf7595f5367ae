/*
 * Turns text lengths into page numbers and node paths into ids. A document's count is the sum over
 * the inline nodes of its top paragraphs, each walked with an explicit stack; the page count takes
 * such a total and divides it in two rounded steps. Sums are kept in 64 bits and held at the
 * 32-bit maximum, so a huge document saturates instead of wrapping round to a small number.
 */
#include "interchange/export/page_calculator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/utf8.hpp"
#include "project/project_layout.hpp"

namespace vp::interchange {

using document::KvzIrKind;
using document::KvzIrNode;

namespace {

// Needs b above zero; page_count checks both divisors before calling. For 4294967295 over 2 it
// gives 2147483647 and adds 1 for the remainder.
constexpr std::uint32_t ceil_div(std::uint32_t a, std::uint32_t b) noexcept {
  // a / b rounded up without a + b - 1, which overflows near the top.
  return a / b + (a % b != 0 ? 1u : 0u);
}

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// The sum is taken in 64 bits before the cap is applied, so a total already at the cap stays
// there.
std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kMax32); }

}  // namespace

std::uint32_t page_count(std::uint32_t char_count, std::uint32_t chars_per_line,
                         std::uint32_t lines_per_page) noexcept {
  if (chars_per_line == 0 || lines_per_page == 0) return 0;
  // 401 characters at 20 by 20 fill 21 lines, the last with one character, and so 2 pages.
  // Dividing in two steps avoids the product of both sizes, which may not fit in 32 bits.
  return ceil_div(ceil_div(char_count, chars_per_line), lines_per_page);
}

std::uint64_t count_inline_chars(const KvzIrNode& root) {
  // A stack of its own: a hostile document may nest marks deeper than the
  // call stack would bear.
  std::uint64_t total = 0;
  std::vector<const KvzIrNode*> pending{&root};
  // Once the cap is reached no further node can change the result, so the rest is left unvisited.
  // The order of visits does not matter either, as only a sum is kept.
  while (!pending.empty() && total < kMax32) {
    const KvzIrNode& node = *pending.back();
    pending.pop_back();
    switch (node.kind()) {
      case KvzIrKind::Text:
        total = add_capped(total, utf8_char_count(node.text_value()));
        break;
      case KvzIrKind::Gaiji:
        total = add_capped(total, 1);
        break;
      case KvzIrKind::Ruby: {
        const document::RubyBase& base = node.fields<document::RubyData>().base;
        // The base is either one string or a list of nodes; a null here means the list form, whose
        // nodes go through the same walk.
        if (const std::string* text = base.plain()) {
          total = add_capped(total, utf8_char_count(*text));
        } else {
          for (const auto& n : *base.list()) pending.push_back(&n);
        }
        break;
      }
      case KvzIrKind::Warichu:
        for (const auto& n : node.nodes()) pending.push_back(&n);
        break;
      case KvzIrKind::Bold:
      case KvzIrKind::Italic:
      case KvzIrKind::Underline:
        pending.push_back(&node.inner());
        break;
      case KvzIrKind::Color:
      case KvzIrKind::BackgroundColor:
        pending.push_back(&*node.fields<document::ColorData>().content);
        break;
      case KvzIrKind::Emphasis:
      case KvzIrKind::SideLine:
        pending.push_back(&*node.fields<document::StyleData>().content);
        break;
      case KvzIrKind::FontSize:
        pending.push_back(&*node.fields<document::FontSizeData>().content);
        break;
      case KvzIrKind::FontFamily:
        pending.push_back(&*node.fields<document::FontFamilyData>().content);
        break;
      // Adds nothing and does not look inside the node. A new kind of mark that wraps text needs a
      // case above, or its content goes uncounted.
      default:
        break;
    }
  }
  return total;
}

std::uint32_t count_document_chars(const KvzIrNode& node) {
  if (node.kind() != KvzIrKind::Root) return 0;
  std::uint64_t total = 0;
  for (const auto& element : node.elements()) {
    if (element.node.kind() != KvzIrKind::Paragraph) continue;
    for (const auto& inline_node : element.node.nodes()) {
      total = add_capped(total, count_inline_chars(inline_node));
    }
  }
  // Loses nothing, since add_capped never lets the total pass the 32-bit maximum.
  return static_cast<std::uint32_t>(total);
}

Result<std::string> node_id_from_rel_path(std::string_view rel_path) {
  constexpr std::string_view prefix = "nodes/";
  constexpr std::string_view suffix = ".json";
  if (rel_path.size() < prefix.size() + suffix.size() || !rel_path.starts_with(prefix) ||
      !rel_path.ends_with(suffix)) {
    return fail(fmt::format("Invalid node path format: {}", rel_path));
  }
  // "nodes/abc.json" has 14 bytes; less 6 and 5 that leaves the 3 of "abc". The length check above
  // keeps this subtraction from wrapping.
  std::string id(rel_path.substr(prefix.size(), rel_path.size() - prefix.size() - suffix.size()));
  // The id names one file in "nodes"; anything that walks elsewhere is refused.
  if (!id.empty() && project::file_name_fault(id)) {
    return fail(fmt::format("Invalid node path format: {}", rel_path));
  }
  return id;
}

}  // namespace vp::interchange
