/*
 * Builds the one logging configuration; the overload without arguments looks up the log folder and
 * hands it to the other, so both share every setting.
 */
#include "logging/log_config.hpp"

#include <utility>

#include "platform/known_folders.hpp"

namespace vp::logging {

LogConfig application_log_config(std::filesystem::path log_folder) {
  LogConfig config;
  config.log_folder = std::move(log_folder);
  config.file_name_pattern = std::string{kLogFileNamePattern};
  config.flush_policy = FlushPolicy::EveryLines;
  config.flush_every_lines = 1;
  config.rotation = RotationPolicy::BySize;
  config.max_backups = 1;
  config.max_file_bytes = kMaxLogFileBytes;
  config.append = true;
  return config;
}

Result<LogConfig> application_log_config() {
  auto folder = platform::app_log_dir();
  if (!folder) return fail(folder.error());
  // The path is moved out of the lookup result, and the returned LogConfig converts into a
  // successful Result.
  return application_log_config(std::move(*folder));
}

}  // namespace vp::logging
