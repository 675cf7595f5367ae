#pragma once
// The convert tool comes with the export library. Until that is part of the
// build the subcommand is in the tree, with its options and help, and answers
// with a clear refusal.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "cli/cli_reports.hpp"
#include "cli/cli_result.hpp"

namespace vp::cli {

// "The 'NAME' command is not available in this build."
std::string not_available_text(std::string_view command);

Result<CliResult<ConvertReport>> cli_convert(const std::string& input, const std::string& output,
                                             const std::string& from, const std::string& to,
                                             bool check,
                                             const std::optional<std::string>& ruby_style);

}  // namespace vp::cli
