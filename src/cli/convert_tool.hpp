#pragma once
// The convert tool: one source file (Aozora Bunko text, plain text, or a
// project's node file) written again as Aozora text or RTF in a chosen ruby
// notation; with --check an Aozora-to-Aozora conversion is parsed again.

#include <optional>
#include <string>

#include "base/result.hpp"
#include "cli/cli_reports.hpp"
#include "cli/cli_result.hpp"

namespace vp::cli {

// None when the path's extension fits the format or the id names no format of
// the registry, else "Expected extension [\"txt\"], but found 'md'".
std::optional<std::string> check_format_extension(const std::string& path,
                                                  const std::string& format_id);

Result<CliResult<ConvertReport>> cli_convert(const std::string& input, const std::string& output,
                                             const std::string& from, const std::string& to,
                                             bool check,
                                             const std::optional<std::string>& ruby_style);

}  // namespace vp::cli
