/*
 * Converts one source file in a single pass: warn about odd extensions, read and parse the input
 * into a document tree, render that tree with the chosen exporter, optionally parse the rendered
 * text again, then write it. Every failure returns before or at the write, which is the last step,
 * so a refused conversion does not touch the output. The three input formats meet in one root
 * element, so the exporters need not know where the document came from.
 */
#include "cli/convert_tool.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "base/files.hpp"
#include "base/json_parser.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "cli/aozora_round_trip.hpp"
#include "document/ir_reader.hpp"
#include "interchange/export/exporters.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/format_registry.hpp"
#include "interchange/import/plain_text.hpp"
#include "interchange/import/source_text.hpp"
#include "interchange/ruby/ruby_style.hpp"
#include "project/project_lock.hpp"

namespace vp::cli {

namespace fs = std::filesystem;

namespace {

// Gives the lower-case text after the last dot of the file name, without the dot. "a.TXT" gives
// "txt"; "a" and ".txt" give an empty string, since a leading dot marks a hidden name and not an
// extension.
std::string extension_of(const std::string& path) {
  const fs::path name = path_from_utf8(path).filename();
  const std::string text = path_to_utf8(name);
  if (text.empty() || text == "..") return {};
  const auto dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = text.substr(dot + 1);
  // The parameter is unsigned because tolower is undefined for negative values, which the bytes of
  // a UTF-8 name can be where char is signed.
  std::ranges::transform(ext, ext.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// A node file sits in "nodes" of its project: the lock is the project's. A
// ".lock" this check created is removed again, so the tool leaves none behind.
Status check_project_lock(const std::string& input) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path_from_utf8(input), ec);
  if (ec) return {};
  // Two steps up: "/p/nodes/n.json" gives "/p".
  const fs::path project = absolute.parent_path().parent_path();
  // The parent of a root directory is that root itself, so for a file directly under it both paths
  // are equal and there is no project to lock.
  if (project.empty() || project == absolute.parent_path()) return {};
  // Must be asked before the lock is taken, because afterwards the file exists either way and a
  // lock file that was already there could be removed.
  const bool existed = fs::exists(project / project::kLockFileName, ec);
  auto lock = project::acquire_project_lock(project);
  if (!lock) return fail(fmt::format("Could not acquire project lock: {}", lock.error()));
  if (!existed) std::move(*lock).release_and_remove();
  return {};
}

// Takes only the "content" member of a node file and wraps it in an element with a fresh id, so
// the id stored in the file is not carried over. A leading byte order mark is not skipped and ends
// as a parse error.
Result<document::KvzIrElement> read_kesto(const std::string& bytes) {
  auto value = json::parse(sanitize_utf8(bytes));
  if (!value) return fail(fmt::format("Error parsing Virako Pennwick JSON: {}", value.error()));
  // The object test comes first, so that a valid JSON value of another kind, such as an array,
  // gets the same message.
  if (!value->is_object() || !value->contains("content")) {
    return fail("Invalid Virako Pennwick format: missing content");
  }
  auto node = document::parse_ir_node((*value)["content"]);
  if (!node) return fail(fmt::format("Error deserializing KvzIrNode: {}", node.error()));
  return document::KvzIrElement::with_fresh_id(std::move(*node));
}

}  // namespace

std::optional<std::string> check_format_extension(const std::string& path,
                                                  const std::string& format_id) {
  const std::string ext = extension_of(path);
  for (const auto& format : interchange::build_format_registry()) {
    if (format.id != format_id) continue;
    if (std::ranges::find(format.extensions, ext) != format.extensions.end()) return std::nullopt;
    std::string list;
    for (const auto& e : format.extensions) {
      if (!list.empty()) list += ", ";
      list += "\"" + e + "\"";
    }
    return fmt::format("Expected extension [{}], but found '{}'", list, ext);
  }
  // An id outside the registry has no extensions to compare with, so it gives no warning; "rtf"
  // and "kesto" end here.
  return std::nullopt;
}

Result<CliResult<ConvertReport>> cli_convert(const std::string& input, const std::string& output,
                                             const std::string& from, const std::string& to,
                                             bool check,
                                             const std::optional<std::string>& ruby_style) {
  // Warnings go straight to the error stream and do not stop the conversion or enter the result,
  // so JSON on standard output stays parseable.
  if (auto warning = check_format_extension(input, from)) {
    std::cerr << "⚠️  Input Warning: " << *warning << "\n";
  }
  if (auto warning = check_format_extension(output, to)) {
    std::cerr << "⚠️  Output Warning: " << *warning << "\n";
  }
  if (from == "kesto") {
    if (auto locked = check_project_lock(input); !locked) return fail(locked.error());
  }
  // The import's bound: a file far larger than any book is refused before it
  // is read, not parsed into gigabytes of nodes.
  auto bytes = interchange::read_source_file(path_from_utf8(input));
  if (!bytes) return fail(fmt::format("Error reading input file: {}", bytes.error()));

  document::KvzIrElement root;
  if (from == "kesto") {
    auto element = read_kesto(*bytes);
    if (!element) return fail(element.error());
    root = std::move(*element);
  } else {
    auto decoded = interchange::decode_source_bytes(*bytes);
    if (!decoded) return fail(fmt::format("Error reading input file: {}", decoded.error()));
    // Any other source id, not just "plain", takes the plain text branch.
    if (from == "aozora") {
      auto doc = interchange::parse_aozora_document(decoded->text);
      if (!doc) return fail(fmt::format("Error parsing Aozora: {}", doc.error()));
      root = interchange::flatten_imported_sections(*doc);
    } else {
      root = interchange::flatten_imported_sections(interchange::parse_plain_text(decoded->text));
    }
  }

  // A missing style and an unknown style name both fall back to the aozora notation, without a
  // message.
  const interchange::RubyStyle style =
      ruby_style
          ? interchange::ruby_style_from_name(*ruby_style).value_or(interchange::RubyStyle::aozora)
          : interchange::RubyStyle::aozora;
  std::unique_ptr<interchange::Exporter> exporter;
  // The ids are matched exactly, so "AOZORA" leaves the pointer null and is refused below.
  if (to == "rtf") exporter = std::make_unique<interchange::RtfExporter>(style);
  if (to == "aozora") exporter = std::make_unique<interchange::AozoraExporter>(style);
  if (!exporter) return fail(fmt::format("Unsupported target format: {}", to));

  auto text = exporter->render(root.node);
  if (!text) return fail(fmt::format("Export error: {}", text.error()));

  std::optional<std::string> check_result;
  if (check && from == "aozora" && to == "aozora") {
    // Successful only when the re-imported text gives the document back. A
    // text that does not is refused before it is written: a caller must not
    // find an unverified output beside the failure.
    auto again = interchange::parse_aozora_document(*text);
    if (!again) return fail(fmt::format("Verification re-import failed: {}", again.error()));
    // The second parse is flattened like the first, so both sides have the same shape and a
    // difference comes from the text. An empty result means the documents are equal.
    if (auto changed =
            document_difference(root.node, interchange::flatten_imported_sections(*again).node)) {
      return fail(
          fmt::format("Verification failed: the re-imported document differs at {}", *changed));
    }
    check_result =
        fmt::format("Re-import successful. Exported Length: {} chars", utf8_char_count(*text));
  }
  if (auto written = write_file_atomic(path_from_utf8(output), *text); !written) {
    return fail(fmt::format("Error writing output file: {}", written.error()));
  }
  return cli_success<ConvertReport>(
      "Conversion successful.", ConvertReport{input, output, from, to, std::move(check_result)});
}

}  // namespace vp::cli
