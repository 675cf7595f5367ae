#pragma once
// The configuration of the log file writer.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp::logging {

enum class FlushPolicy : std::uint32_t {
  LevelOnly = 0,   // flush after every Info, Warn and Error line only
  EveryLines = 1,  // as LevelOnly, and also after every flush_every_lines lines
};

enum class RotationPolicy : std::uint32_t {
  Daily = 0,   // the pattern with the local date, a new file each day
  Fixed = 1,   // the pattern with the word "current", never rotated
  BySize = 2,  // the pattern with "current", rotated at max_file_bytes
};

inline constexpr std::string_view kLogFileNamePattern = "virako-pennwick.{}.log";
inline constexpr std::string_view kLiveLogFileName = "virako-pennwick.current.log";
inline constexpr std::uint64_t kMaxLogFileBytes = 40000;

struct LogConfig {
  std::filesystem::path log_folder;
  std::string file_name_pattern{kLogFileNamePattern};
  FlushPolicy flush_policy = FlushPolicy::EveryLines;
  std::uint32_t flush_every_lines = 1;
  RotationPolicy rotation = RotationPolicy::BySize;
  std::uint32_t max_backups = 1;
  std::uint64_t max_file_bytes = kMaxLogFileBytes;
  bool append = true;
};

// The one configuration the application runs with: the live file
// "virako-pennwick.current.log" in the folder, flushed after every line,
// rotated at 40000 bytes into a single backup ".1", continued across runs.
LogConfig application_log_config(std::filesystem::path log_folder);

// The same configuration over this machine's log folder
// (`platform::app_log_dir`), the folder `get_log_info` reads; what the set-up
// hook hands to `init_log_manager`. Fails with the folder lookup's text.
Result<LogConfig> application_log_config();

}  // namespace vp::logging
