#pragma once
// One export of one bind: reads the bind and its node files from the project
// folder, joins the node documents, renders them in the requested format,
// encodes the text and writes one file into the project's "exports" folder or
// into a folder the user named. The broker runs it for the export command, the
// automatic export for each plan that fires.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

namespace vp::interchange {

struct ExportRun {
  std::string project_root;
  std::string format;  // "txt", "aozora" or "rtf", exactly
  std::string target;  // "local", "server" (refused), anything else: the project
  std::string bind_id;
  std::vector<std::string> include_export_states;
  std::string default_name;  // base name when file_name is absent or empty
  std::optional<std::string> file_name;
  std::optional<std::string> encoding;
  std::optional<std::string> ruby_style;
  std::optional<std::string> local_path;
  std::optional<std::string> line_ending;  // "LF" (absent) or "CRLF", any letter case
  // Aozora text only: true writes the head's notes on the symbols and the
  // project's colophon around the body; false or absent, the body alone.
  std::optional<bool> aozora_notes;
};

struct SkippedNode {
  std::string id;
  std::string reason;

  friend bool operator==(const SkippedNode&, const SkippedNode&) = default;
};

struct ExportOutcome {
  std::string path;  // the written file
  std::vector<SkippedNode> skipped;
};

// Where the runner's entries go: the core log unless a caller says otherwise.
using ExportLog = std::function<void(logging::LogLevel, logging::LogCode, std::string_view)>;
ExportLog core_export_log();

Result<ExportOutcome> run_export_internal(const ExportRun& run,
                                          const ExportLog& log = core_export_log());

// False for an absent file name and for one of blanks only: the export then
// takes its default name.
bool names_a_file(const std::optional<std::string>& file_name);

// The success reply: the written path, then one line for each node left out,
// "Skipped node <id>: <reason>".
std::string export_reply_text(const ExportOutcome& outcome);

}  // namespace vp::interchange
