/*
 * Takes a text file through reading, decoding, format detection and parsing, then reports on the
 * book or writes it into a project. Analysis and import both start with parse_source_file, and the
 * first step that fails ends the run with its error passed up. Import also counts the book's
 * features by walking its node trees, and writes only when the parse has succeeded and
 * `check_only` is false.
 */
#include "interchange/import/text_import.hpp"

#include <string_view>
#include <variant>
#include <vector>

#include "base/overloaded.hpp"
#include "base/paths.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/plain_text.hpp"
#include "interchange/import/project_writer.hpp"
#include "interchange/import/source_text.hpp"

namespace vp::interchange {
namespace {

using document::Feature;
using document::KvzIrKind;
using document::KvzIrNode;

using Counts = std::map<Feature, std::uint64_t>;

// Kinds without a feature of their own, such as Text and Root, give nullopt; count_node still
// walks into their children.
std::optional<Feature> feature_of(KvzIrKind kind) {
  switch (kind) {
    case KvzIrKind::Paragraph:
      return Feature::Body;
    case KvzIrKind::Ruby:
      return Feature::Ruby;
    case KvzIrKind::Bold:
      return Feature::Bold;
    case KvzIrKind::Italic:
      return Feature::Italic;
    case KvzIrKind::Underline:
      return Feature::Underline;
    case KvzIrKind::Color:
      return Feature::Color;
    case KvzIrKind::BackgroundColor:
      return Feature::BackgroundColor;
    case KvzIrKind::Note:
      return Feature::Note;
    case KvzIrKind::Heading:
      return Feature::Heading;
    case KvzIrKind::Indentation:
      return Feature::Indentation;
    case KvzIrKind::Gaiji:
      return Feature::Gaiji;
    case KvzIrKind::Kaeriten:
      return Feature::Kaeriten;
    case KvzIrKind::Alignment:
      return Feature::Alignment;
    case KvzIrKind::Warichu:
      return Feature::Warichu;
    case KvzIrKind::PageBreak:
      return Feature::PageBreak;
    case KvzIrKind::Rule:
      return Feature::Rule;
    case KvzIrKind::Image:
      return Feature::Image;
    case KvzIrKind::Video:
      return Feature::Video;
    case KvzIrKind::Emphasis:
      return Feature::Emphasis;
    case KvzIrKind::SideLine:
      return Feature::SideLine;
    case KvzIrKind::FontSize:
      return Feature::FontSize;
    case KvzIrKind::FontFamily:
      return Feature::FontFamily;
    case KvzIrKind::Table:
      return Feature::Table;
    case KvzIrKind::Box:
      return Feature::Box;
    default:
      return std::nullopt;
  }
}

// The block forms of emphasis, side lines and font sizes stay in the text as
// marker texts; they count as the features they stand for.
std::optional<Feature> marker_feature(std::string_view text) {
  // Only the beginning is compared: the value after the colon does not matter, and a marker
  // further inside a text is not counted.
  if (text.starts_with("EMPHASIS_START:")) return Feature::Emphasis;
  if (text.starts_with("SIDELINE_START:")) return Feature::SideLine;
  if (text.starts_with("FONT_SIZE:")) return Feature::FontSize;
  return std::nullopt;
}

// Keeps a list of pending nodes instead of recursing, so deep nesting does not use up the call
// stack. The last node added is taken first, which makes no difference to a sum. The pointers hold
// because the tree is not changed during the walk.
void count_node(const KvzIrNode& root, Counts& counts) {
  std::vector<const KvzIrNode*> pending{&root};
  while (!pending.empty()) {
    const KvzIrNode* node = pending.back();
    pending.pop_back();
    if (auto f = feature_of(node->kind())) ++counts[*f];
    std::visit(
        Overloaded{
            [&](const document::ElementList& list) {
              for (const auto& e : list) pending.push_back(&e.node);
            },
            [&](const document::NodeList& list) {
              for (const auto& n : list) pending.push_back(&n);
            },
            [&](const std::string& text) {
              // Markers are looked for in text nodes only: a note that begins with "FONT_SIZE:"
              // counts as a note, not as a font size too.
              if (node->kind() != KvzIrKind::Text) return;
              if (auto f = marker_feature(text)) ++counts[*f];
            },
            [&](const document::Owned<KvzIrNode>& inner) { pending.push_back(&*inner); },
            [&](const auto& data) {
              using D = std::decay_t<decltype(data)>;
              // A payload without `content` has no children to add here; its node was already
              // counted by kind.
              if constexpr (requires { data.content; }) {
                // decltype of a plain member access gives the declared type, so the const of
                // `data` does not spoil the comparison.
                if constexpr (std::is_same_v<decltype(data.content), document::Owned<KvzIrNode>>) {
                  pending.push_back(&*data.content);
                } else if constexpr (std::is_same_v<decltype(data.content), document::NodeList>) {
                  for (const auto& n : data.content) pending.push_back(&n);
                } else {
                  for (const auto& e : data.content) pending.push_back(&e.node);
                }
              }
              if constexpr (std::is_same_v<D, document::RubyData>) {
                // A ruby base is a plain string or a list of nodes. The string has no node of its
                // own that the walk would visit, so its marker is checked here.
                if (const std::string* text = data.base.plain()) {
                  if (auto f = marker_feature(*text)) ++counts[*f];
                } else {
                  for (const auto& n : *data.base.list()) pending.push_back(&n);
                }
              }
              if constexpr (std::is_same_v<D, document::BlockData>) {
                for (const auto& e : data.children) pending.push_back(&e.node);
              }
            },
        },
        node->payload());
  }
}

}  // namespace

Counts count_features(const ImportedDocument& document) {
  Counts counts;
  if (document.body) count_node(document.body->node, counts);
  for (const ImportedSection& section : document.sections) {
    for (const auto& block : section.blocks) count_node(block.node, counts);
  }
  return counts;
}

Result<ParsedSource> parse_source_file(const std::filesystem::path& file,
                                       const std::optional<std::string>& format_hint) {
  auto bytes = read_source_file(file);
  if (!bytes) return fail(bytes.error());
  auto decoded = decode_source_bytes(*bytes);
  if (!decoded) return fail(decoded.error());
  bytes->clear();
  const std::vector<std::size_t> bare_line_feeds = bare_line_feed_lines(decoded->text);
  // The move selects the in-place overload and gives up the decoded text; only `was_utf8` is read
  // from `decoded` afterwards.
  const std::string text = normalize_newlines(std::move(decoded->text));
  const std::string id = detect_source_format(text, decoded->was_utf8, format_hint);
  // The match is exact; any other id, a hint such as "vpen" included, goes to the plain text
  // parser.
  if (id == "aozora") {
    auto parsed = parse_aozora_document(text, 0, bare_line_feeds);
    if (!parsed) return fail(parsed.error());
    return ParsedSource{"Aozora Bunko", std::move(*parsed)};
  }
  return ParsedSource{"Plain Text", parse_plain_text(text)};
}

// Parses the whole file, as the section count is known only then, and writes nothing.
Result<AnalyzeResult> analyze_text_file(const std::filesystem::path& file) {
  auto parsed = parse_source_file(file, std::nullopt);
  if (!parsed) return fail(parsed.error());
  return AnalyzeResult{parsed->format, parsed->document.title, parsed->document.author,
                       parsed->document.sections.size()};
}

std::string fallback_title(const std::filesystem::path& file) {
  const std::filesystem::path name = file.filename();
  if (name.empty()) return "Untitled";
  auto text = path_to_utf8_strict(name);
  // Without the check for "..", the cut at the last dot would turn it into ".".
  if (!text || text->empty() || *text == "." || *text == "..") return "Untitled";
  const std::size_t dot = text->rfind('.');
  // "a.b.txt" becomes "a.b", but ".txt" stays whole, since a cut at its leading dot would leave an
  // empty title.
  if (dot == std::string::npos || dot == 0) return *text;
  return text->substr(0, dot);
}

Result<ImportResult> import_text_file(const std::filesystem::path& project_dir,
                                      const std::filesystem::path& file, bool check_only,
                                      const std::optional<std::string>& format_hint) {
  auto parsed = parse_source_file(file, format_hint);
  if (!parsed) return fail(parsed.error());
  // Both ids hold kCheckOnly until the write succeeds; a check returns them like that, with the
  // same counts an import reports.
  ImportResult result{kCheckOnly, kCheckOnly, parsed->format, count_features(parsed->document),
                      parsed->document.unbuilt_notes};
  if (check_only) return result;
  auto written = persist_imported_document(project_dir, parsed->document, fallback_title(file));
  if (!written) return fail(written.error());
  result.bind_id = written->bind_id;
  result.node_id = written->node_id;
  return result;
}

}  // namespace vp::interchange
