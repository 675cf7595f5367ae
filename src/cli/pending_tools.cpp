/*
 * Answers the convert subcommand with a fixed refusal: the parameters are unnamed and ignored, so
 * no input is opened and no output is written.
 */
#include "cli/pending_tools.hpp"

namespace vp::cli {

std::string not_available_text(std::string_view command) {
  return "The '" + std::string(command) + "' command is not available in this build.";
}

Result<CliResult<ConvertReport>> cli_convert(const std::string&, const std::string&,
                                             const std::string&, const std::string&, bool,
                                             const std::optional<std::string>&) {
  return fail(not_available_text("convert"));
}

}  // namespace vp::cli
