/*
 * Turns JSON into typed plans and options through the Record field tables; the plan file passes
 * existence, reading, UTF-8 and parsing in turn, and the first failure ends it.
 */
#include "interchange/export/export_options.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/files.hpp"
#include "base/utf8.hpp"
#include "project/folder_names.hpp"

namespace vp::interchange {

namespace fs = std::filesystem;

Result<std::vector<ConvertCardConfig>> read_convert_settings_file(const fs::path& project_root) {
  const fs::path path = project_root / project::kConfigDir / "convert.json";
  // A file whose properties cannot be read counts as no file: no plans.
  std::error_code ec;
  if (!fs::exists(fs::status(path, ec)) || ec) return std::vector<ConvertCardConfig>{};
  auto bytes = read_file(path);
  if (!bytes) return fail(fmt::format("Failed to read convert.json: {}", bytes.error()));
  // Checked before parsing, so bad bytes come back as a read failure and not as a parse error with
  // a position.
  if (!is_valid_utf8(*bytes)) {
    return fail("Failed to read convert.json: stream did not contain valid UTF-8");
  }
  auto settings = json::from_text<ConvertSettings>(*bytes);
  if (!settings) return fail(fmt::format("Failed to parse convert.json: {}", settings.error()));
  // Moves out of the local result, which nothing reads again.
  return std::move(settings->cards);
}

Result<ExportOptions> read_export_options(const Json& value) {
  return json::from_value<ExportOptions>(value);
}

}  // namespace vp::interchange
