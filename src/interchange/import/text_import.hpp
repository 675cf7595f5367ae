#pragma once
// Importing a text file: read, decode, normalise the line ends, take it for
// Aozora Bunko text or plain text, parse, and either report what was found or
// write the book into a project.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "document/feature.hpp"
#include "interchange/import/imported_document.hpp"

namespace vp::interchange {

inline constexpr const char* kCheckOnly = "CHECK-ONLY";

struct ImportResult {
  std::string bind_id;  // kCheckOnly in check mode
  std::string node_id;  // kCheckOnly in check mode
  std::string format;   // "Aozora Bunko" or "Plain Text"
  // How many of each feature the parsed book holds (features it does not hold
  // are absent).
  std::map<document::Feature, std::uint64_t> feature_counts;
  // Notes naming a form's keyword that were kept as notes, by keyword.
  std::map<std::string, UnbuiltNotes> unbuilt_notes;
};

struct AnalyzeResult {
  std::string format;
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::uint64_t section_count = 0;
};

struct ParsedSource {
  std::string format;  // the display name of the parser used
  ImportedDocument document;
};

// Read, decode, normalise, detect (with the hint when given) and parse.
Result<ParsedSource> parse_source_file(const std::filesystem::path& file,
                                       const std::optional<std::string>& format_hint);

Result<AnalyzeResult> analyze_text_file(const std::filesystem::path& file);

// Parses the file and, unless `check_only`, writes it into `project_dir` (see
// persist_imported_document; the caller holds the project's lock).
Result<ImportResult> import_text_file(const std::filesystem::path& project_dir,
                                      const std::filesystem::path& file, bool check_only,
                                      const std::optional<std::string>& format_hint);

// The book's title when the text has none: the file name without its last
// extension, or "Untitled".
std::string fallback_title(const std::filesystem::path& file);

// The features the book holds, counted node by node (a section's opening
// heading is its first block, so it counts once).
std::map<document::Feature, std::uint64_t> count_features(const ImportedDocument& document);

}  // namespace vp::interchange
