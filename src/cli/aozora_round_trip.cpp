/*
 * Parses a text, exports the document, parses the export and compares the two documents as JSON
 * trees. Both parses go through read, so they are compared in the same flattened shape. The
 * exporter reports its bare line feeds as offsets, while the second parse is given line numbers,
 * so aozora_round_trip converts them in between.
 */
#include "cli/aozora_round_trip.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/json.hpp"
#include "document/ir_writer.hpp"
#include "interchange/export/exporters.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/plain_text.hpp"

namespace vp::cli {
namespace {

// The text of a JSON value for a message, cut short.
std::string shown(const Json& value) {
  std::string text = value.dump();
  constexpr std::size_t kMostBytes = 160;
  if (text.size() > kMostBytes) text = text.substr(0, kMostBytes) + "…";
  return text;
}

// Goes depth first and returns at the first mismatch, with the path built up on the way down.
// Objects are matched by key, so the order of members does not count; arrays are matched by
// position.
std::optional<std::string> difference(const Json& a, const Json& b, const std::string& path) {
  if (a.type() != b.type()) return fmt::format("{}: {} / {}", path, shown(a), shown(b));
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it) {
      // An element's id is new on every reading.
      if (it.key() == "id" && path.ends_with("attributes")) continue;
      if (!b.contains(it.key())) return fmt::format("{}.{}: only in the first", path, it.key());
      if (auto d = difference(it.value(), b.at(it.key()), path + "." + it.key())) return d;
    }
    for (auto it = b.begin(); it != b.end(); ++it) {
      if (!a.contains(it.key())) return fmt::format("{}.{}: only in the second", path, it.key());
    }
    return std::nullopt;
  }
  if (a.is_array()) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      // The path gets the index and then the first document's type there: entry 2 of type "x" adds
      // "[2]x".
      std::string at = fmt::format("{}[{}]", path, i);
      if (a[i].is_object() && a[i].contains("node") && a[i]["node"].contains("type")) {
        at += a[i]["node"]["type"].get<std::string>();
      } else if (a[i].is_object() && a[i].contains("type")) {
        at += a[i]["type"].get<std::string>();
      }
      if (auto d = difference(a[i], b[i], at)) return d;
    }
    // Lengths are compared only after the shared entries, so a changed entry is reported before a
    // missing one. Here n is the shorter length and so the index of the first extra entry in the
    // longer array.
    if (a.size() != b.size()) {
      return fmt::format("{}: {} entries / {} entries; first extra {}", path, a.size(), b.size(),
                         shown(a.size() > b.size() ? a[n] : b[n]));
    }
    return std::nullopt;
  }
  if (a != b) return fmt::format("{}: {} / {}", path, shown(a), shown(b));
  return std::nullopt;
}

Result<document::KvzIrElement> read(std::string_view text,
                                    std::span<const std::size_t> bare_line_feeds) {
  auto doc = interchange::parse_aozora_document(text, 0, bare_line_feeds);
  if (!doc) return fail(doc.error());
  return interchange::flatten_imported_sections(*doc);
}

}  // namespace

std::optional<std::string> document_difference(const document::KvzIrNode& a,
                                               const document::KvzIrNode& b) {
  auto ja = document::ir_node_to_json(a);
  auto jb = document::ir_node_to_json(b);
  if (!ja || !jb) return "a document nests too deeply to compare";
  return difference(*ja, *jb, "root");
}

Result<AozoraRoundTrip> aozora_round_trip(std::string_view text,
                                          std::span<const std::size_t> bare_line_feeds) {
  auto first = read(text, bare_line_feeds);
  if (!first) return fail(first.error());
  std::vector<std::size_t> bare;
  auto exported = interchange::AozoraExporter().render_with_bare_line_feeds(first->node, bare);
  if (!exported) return fail(exported.error());
  // The export read as the file it is written to would be.
  std::vector<std::size_t> bare_lines;
  std::size_t line = 1;
  std::size_t from = 0;
  for (const std::size_t at : bare) {
    line += static_cast<std::size_t>(
        std::count(exported->begin() + static_cast<std::ptrdiff_t>(from),
                   exported->begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    bare_lines.push_back(line);
    from = at;
  }
  auto second = read(*exported, bare_lines);
  // The prefix tells a refusal of the export from a refusal of the original text.
  if (!second) return fail(fmt::format("The exported text is refused: {}", second.error()));
  return AozoraRoundTrip{std::move(*exported), document_difference(first->node, second->node),
                         std::move(bare)};
}

}  // namespace vp::cli
