#pragma once
// The import and scan tools come with the import library. Until it is part of
// the build the subcommands are in the tree, with their options and help, and
// answer with a clear refusal.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "cli/cli_reports.hpp"
#include "cli/cli_result.hpp"

namespace vp::cli {

// "The 'NAME' command is not available in this build."
std::string not_available_text(std::string_view command);

Result<CliResult<NoReport>> cli_import_text(const std::string& file, const std::string& project,
                                            bool check, const std::optional<std::string>& format);
Result<CliResult<NoReport>> cli_scan_text(const std::string& file, bool verbose, bool issues,
                                          const std::optional<std::string>& format);

}  // namespace vp::cli
