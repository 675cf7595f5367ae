/*
 * Runs the scan and import tools and renders their results. Scan decodes a text file, settles its
 * format and passes it line by line through the Aozora tokenizer, counting features and gathering
 * leftover brackets. Import leaves the work to import_text_file and joins the counts it returns
 * with the feature registry. Both take the project lock before they read the text; scan does so
 * only when the file appears to lie in a project. Each fills a report that holds the full data,
 * and the print and JSON functions at the end turn that report into output without changing it.
 */
#include "cli/import_tools.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "cli/terminal_text.hpp"
#include "document/feature.hpp"
#include "document/feature_registry.hpp"
#include "interchange/import/aozora_tokenizer.hpp"
#include "interchange/import/format_registry.hpp"
#include "interchange/import/imported_document.hpp"
#include "interchange/import/source_text.hpp"
#include "interchange/import/text_import.hpp"
#include "interchange/import/unicode_text.hpp"
#include "interchange/regex/regex.hpp"
#include "project/folder_names.hpp"
#include "project/project_lock.hpp"

namespace vp::cli {
namespace {

namespace fs = std::filesystem;
using interchange::AozoraToken;
using interchange::AozoraTokenKind;

std::string lock_error(std::string_view error) {
  return "Could not acquire project lock: " + std::string(error);
}

// The part of the last component after its last "."; none for "..", a name
// without a dot, a name whose only dot leads it, or a name that is no text.
std::optional<std::string> extension_of(const fs::path& file) {
  const fs::path name = file.filename();
  auto text = path_to_utf8_strict(name);
  // ".." has to be turned away by name: its last dot is at index 1, so the test below would let it
  // through with an empty extension.
  if (!text || text->empty() || *text == "..") return std::nullopt;
  const std::size_t dot = text->rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return std::nullopt;
  }
  // The case is kept. "a.tar.gz" gives "gz", and "name." gives an empty extension, which is not
  // the same as none.
  return text->substr(dot + 1);
}

// The project the scanned file lies in: its own folder for the project file
// itself, else two levels up (a node file below "nodes").
std::optional<fs::path> project_candidate(const fs::path& file,
                                          const std::optional<std::string>& extension) {
  // Both "P/nodes/n.txt" and "P/project.json.vpen" lead to "P". The path is taken as written and
  // not made absolute, so a bare "n.txt" has no folder to climb and gives no candidate.
  fs::path folder = file.parent_path();
  if (!(extension && *extension == "vpen")) {
    if (folder.empty() || !folder.has_parent_path()) return std::nullopt;
    folder = folder.parent_path();
  }
  if (folder.empty()) return std::nullopt;
  // An error from either query counts as "no project here", so the scan then runs without a lock
  // instead of failing.
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  if (!fs::exists(folder / project::kProjectFileName, ec)) return std::nullopt;
  return folder;
}

// Gives a form like ["vpen", "json"] for the warning, and [] for an empty list.
std::string extension_list(const std::vector<std::string>& extensions) {
  std::string out = "[";
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + extensions[i] + "\"";
  }
  return out + "]";
}

// The names become the keys of ScanReport::features and so appear in both the text and the JSON
// output. Both heading kinds share one name and add to one count. For indentation, alignment and
// warichu the start token is what counts, and a kind that falls to the default is left out of the
// summary.
std::optional<std::string> counted_name(AozoraTokenKind kind) {
  switch (kind) {
    case AozoraTokenKind::Ruby:
      return "Ruby";
    case AozoraTokenKind::Note:
      return "Note";
    case AozoraTokenKind::Gaiji:
      return "Gaiji";
    case AozoraTokenKind::Kaeriten:
      return "Kaeriten";
    case AozoraTokenKind::IndentStart:
      return "Indentation";
    case AozoraTokenKind::Heading:
    case AozoraTokenKind::HeadingStart:
      return "Heading";
    case AozoraTokenKind::AlignStart:
      return "Alignment";
    case AozoraTokenKind::WarichuStart:
      return "Warichu";
    case AozoraTokenKind::PageBreak:
      return "PageBreak";
    case AozoraTokenKind::Rule:
      return "Rule";
    case AozoraTokenKind::Image:
      return "Image";
    default:
      return std::nullopt;
  }
}

// Every closed annotation and ruby is a token of its own, so what text holds
// of their brackets is unclosed.
void unclosed_notation(std::string_view text, std::vector<std::string>& messages) {
  // Gives at most one note message for each text token, about the first opening mark. An empty
  // pair at that place gives none.
  const std::size_t note = interchange::find_literal(text, "［＃");
  if (note != std::string_view::npos && !text.substr(note).starts_with("［＃］")) {
    messages.push_back("Unclosed Note: " + interchange::quoted_token(text.substr(note)));
  }
  // A reading in 《》 that no base took.
  for (std::size_t open = interchange::find_literal(text, "《"); open != std::string_view::npos;) {
    // The loop header has no step of its own; `open` moves on at the end of the body. For "《迷》《子"
    // the first round reports 《迷》 as unparsed, and the second finds no closing bracket, reports 《子
    // as unclosed and stops.
    const std::size_t close = interchange::find_literal(text, "》", open);
    if (close == std::string_view::npos) {
      messages.push_back("Unclosed Ruby: " + interchange::quoted_token(text.substr(open)));
      break;
    }
    // The length has to take in the closing bracket, which is three bytes in UTF-8: for 《迷》 open
    // is 0 and close is 6, so 6 + 3 - 0 = 9 bytes are quoted.
    messages.push_back(
        "Unparsed Ruby: " +
        interchange::quoted_token(text.substr(open, close + std::string_view("》").size() - open)));
    open = interchange::find_literal(text, "《", close);
  }
}

// Prints nothing for an empty map, so the heading never stands without rows.
void print_note_counts(const NoteCounts& notes, std::ostream& out) {
  if (notes.empty()) return;
  out << "  Notes kept as written (a keyword, but no form the import builds):\n";
  for (const auto& [keyword, n] : notes) {
    out << fmt::format("    - {}: {} (first on line {})\n", keyword, n.count, n.first_line);
  }
}

Json note_counts_json(const NoteCounts& notes) {
  Json out = Json::object();
  for (const auto& [keyword, n] : notes) {
    out[keyword] = Json{{"count", n.count}, {"first_line", n.first_line}};
  }
  return out;
}

}  // namespace

Result<CliResult<ScanReport>> cli_scan_text(const std::string& file, bool, bool,
                                            const std::optional<std::string>& format,
                                            std::ostream& warnings) {
  const fs::path path = path_from_utf8(file);
  const std::optional<std::string> extension = extension_of(path);
  // Declared outside the block below so that the lock outlives it and is held until the function
  // returns, through reading and scanning.
  std::optional<project::ProjectLock> lock;
  if (auto candidate = project_candidate(path, extension)) {
    auto taken = project::acquire_project_lock(*candidate);
    if (!taken) return fail(lock_error(taken.error()));
    lock.emplace(std::move(*taken));
  }
  // A mismatch only warns; the scan still follows the requested format. A format that equals no
  // registry id passes without a warning.
  if (format) {
    // Lowered so that "TXT" fits an entry for "txt". A file without an extension is reported as
    // found ''.
    const std::string found = extension ? interchange::to_lower_unicode(*extension) : "";
    for (const auto& entry : interchange::build_format_registry()) {
      if (entry.id != *format) continue;
      bool fits = false;
      for (const auto& e : entry.extensions) fits = fits || e == found;
      if (!fits) {
        warnings << "⚠️  Warning: Expected extension " << extension_list(entry.extensions)
                 << ", but found '" << terminal_line(found) << "'\n";
        warnings.flush();
      }
    }
  }
  auto bytes = interchange::read_source_file(path);
  if (!bytes) return fail("Error reading file: " + bytes.error());
  auto decoded = interchange::decode_source_bytes(*bytes);
  if (!decoded) return fail("Error reading file: " + decoded.error());

  ScanReport report;
  // A format given by the caller is not checked against the text. Lowering it lets "PlainText"
  // meet the comparison with "plaintext" below; without one, the decoded text and its encoding
  // decide.
  report.format =
      format ? interchange::to_lower_unicode(*format)
             : interchange::detect_source_format(decoded->text, decoded->was_utf8, std::nullopt);
  const auto lines = interchange::split_text_lines(decoded->text);
  report.total_lines = lines.size();
  // Plain text ends here with its line count alone. Every other format, "vpen" included, goes
  // through the Aozora tokenizer.
  if (report.format == "plaintext") {
    return cli_success<ScanReport>("Scanned as Plain Text (no validation)", std::move(report));
  }
  // One buffer serves all lines. The counts rely on each tokenizer call starting it afresh, or
  // tokens of earlier lines would be counted again. Each line is tokenized by itself, so a bracket
  // closed on the next line counts as unclosed.
  std::vector<AozoraToken> tokens;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> messages;
    interchange::tokenize_aozora_line(lines[i], tokens);
    for (const auto& token : tokens) {
      if (token.kind == AozoraTokenKind::Text) {
        unclosed_notation(token.text, messages);
        continue;
      }
      if (token.kind == AozoraTokenKind::Note) {
        // A note with a keyword is counted here by that keyword and again below under the "Note"
        // feature, so the two figures overlap.
        if (auto keyword = interchange::aozora_note_keyword(token.text); !keyword.empty()) {
          interchange::UnbuiltNotes& n = report.notes[std::string(keyword)];
          if (n.count++ == 0) n.first_line = i + 1;
        }
      }
      if (auto name = counted_name(token.kind)) ++report.features[*name];
    }
    if (!messages.empty()) {
      // One entry for each line, however many messages it has, so the totals printed later are
      // lines, not faults. The text is copied because the decoded source ends with this function.
      report.issues.push_back({i + 1, std::string(lines[i]), std::move(messages)});
    }
  }
  std::string message = report.issues.empty() ? "No obvious formatting issues found."
                                              : fmt::format("Found {} lines with potential issues.",
                                                            report.issues.size());
  return cli_success<ScanReport>(std::move(message), std::move(report));
}

Result<CliResult<ImportReport>> cli_import_text(const std::string& file, const std::string& project,
                                                bool check,
                                                const std::optional<std::string>& format) {
  const fs::path project_dir = path_from_utf8(project);
  // Taken in check mode too, and before the source is read, so a lock error comes ahead of any
  // error about the file.
  auto lock = project::acquire_project_lock(project_dir);
  if (!lock) return fail(lock_error(lock.error()));
  // The lock is released when `lock` goes out of scope, on every way out.
  auto imported = interchange::import_text_file(project_dir, path_from_utf8(file), check, format);
  if (!imported) return fail("Error importing file: " + imported.error());
  ImportReport report{imported->node_id, imported->format, {}, imported->unbuilt_notes};
  // Walks the registry, not the counts, so that features the text does not use, or the format does
  // not support, still get a row. One missing from the counts gets 0.
  for (const auto& row :
       document::build_feature_registry(interchange::ProjectFormat().supported_features())) {
    auto found = imported->feature_counts.find(row.key);
    report.features.push_back({std::string(document::feature_name(row.key)), row.label,
                               row.supported,
                               found == imported->feature_counts.end() ? 0 : found->second});
  }
  std::string message = check ? "Check Complete! (No files saved)"
                              : "Success! Imported node ID: " + imported->node_id;
  return cli_success<ImportReport>(std::move(message), std::move(report));
}

void print_scan_report(const ScanReport& report, std::ostream& out) {
  out << "Scan Summary:\n";
  out << "  Total Lines: " << report.total_lines << '\n';
  if (report.format != "plaintext") {
    out << "  Features Detected:\n";
    for (const auto& [name, count] : report.features) {
      out << "    - " << name << ": " << count << '\n';
    }
    print_note_counts(report.notes, out);
  }
  out << '\n';
  if (report.issues.empty()) {
    out << "✅ No obvious formatting issues found.\n";
  } else {
    const std::size_t n = report.issues.size();
    out << "⚠️  Potential Issues Found: " << n << " lines with unparsed tags detected.\n";
    // Above ten the lines are left out altogether, not cut to the first ten: 10 issues print in
    // full, 11 print just the notice.
    if (n > 10) {
      out << "    (Output truncated. Use --json to see all " << n << " issues)\n";
    } else {
      for (const ScanIssue& issue : report.issues) {
        out << fmt::format("  Line {:04}: ", issue.line)
            << terminal_line(interchange::trim_white_space(issue.content)) << '\n';
        for (const auto& m : issue.messages) out << "      ⚠️  " << terminal_line(m) << '\n';
      }
    }
  }
  out << std::string(50, '-') << '\n';
}

void print_feature_support_report(const ImportReport& report, std::ostream& out) {
  out << "  Format Used: " << terminal_line(report.format) << '\n';
  out << "\n📊 Feature Support Report:\n";
  // Pads by terminal width, not bytes, since the labels may hold Japanese characters that take two
  // columns each.
  const auto row = [&](std::string_view a, std::string_view b, std::string_view c) {
    out << pad_to_width(a, 15) << " | " << pad_to_width(b, 10) << " | " << pad_to_width(c, 10)
        << '\n';
  };
  row("Feature", "Supported", "Count");
  // The widths repeat those in `row`, and "-+-" is as wide as " | ", so a change to one needs the
  // other.
  out << std::string(15, '-') << "-+-" << std::string(10, '-') << "-+-" << std::string(10, '-')
      << '\n';
  for (const FeatureSupportRow& r : report.features) {
    // Zero prints as N/A even for a supported feature. A count of 3 prints as "3", or as "3
    // (Discarded)" when the format has no support for it.
    std::string count = "N/A";
    if (r.count > 0) count = std::to_string(r.count) + (r.supported ? "" : " (Discarded)");
    row(r.label, r.supported ? "✅ YES" : "❌ NO", count);
  }
  if (!report.notes.empty()) out << '\n';
  print_note_counts(report.notes, out);
}

// Holds every issue whatever their number, unlike the printed report. "notes" is present even when
// empty, as an empty object.
Json cli_data_to_json(const ScanReport& data) {
  Json out = Json::object();
  out["format"] = data.format;
  out["total_lines"] = data.total_lines;
  Json features = Json::object();
  for (const auto& [name, count] : data.features) features[name] = count;
  out["features"] = std::move(features);
  Json issues = Json::array();
  for (const ScanIssue& issue : data.issues) {
    Json i = Json::object();
    i["line"] = issue.line;
    i["content"] = issue.content;
    i["messages"] = issue.messages;
    issues.push_back(std::move(i));
  }
  out["issues"] = std::move(issues);
  out["notes"] = note_counts_json(data.notes);
  return out;
}

Json cli_data_to_json(const ImportReport& data) {
  Json out = Json::object();
  out["node_id"] = data.node_id;
  out["format"] = data.format;
  // An array rather than an object keyed by feature, so the rows keep the registry's order.
  Json rows = Json::array();
  for (const FeatureSupportRow& r : data.features) {
    Json row = Json::object();
    row["key"] = r.key;
    row["label"] = r.label;
    row["supported"] = r.supported;
    row["count"] = r.count;
    rows.push_back(std::move(row));
  }
  out["features"] = std::move(rows);
  out["notes"] = note_counts_json(data.notes);
  return out;
}

// Overloaded on the report type, as cli_data_to_json is, so code written for either report can
// call one name.
void print_cli_data(const ScanReport& data, std::ostream& out) { print_scan_report(data, out); }
void print_cli_data(const ImportReport& data, std::ostream& out) {
  print_feature_support_report(data, out);
}

}  // namespace vp::cli
