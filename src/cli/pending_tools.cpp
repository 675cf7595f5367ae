#include "cli/pending_tools.hpp"

namespace vp::cli {

std::string not_available_text(std::string_view command) {
  return "The '" + std::string(command) + "' command is not available in this build.";
}

Result<CliResult<NoReport>> cli_import_text(const std::string&, const std::string&, bool,
                                            const std::optional<std::string>&) {
  return fail(not_available_text("import"));
}

Result<CliResult<NoReport>> cli_scan_text(const std::string&, bool, bool,
                                          const std::optional<std::string>&) {
  return fail(not_available_text("scan"));
}

}  // namespace vp::cli
