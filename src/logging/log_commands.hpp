#pragma once
// The commands through which the interface reads the log, sends its own
// entries, lists the error kinds and shows an error dialog. They take the
// parsed argument object; the dispatcher adds nothing to their texts.

#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "logging/app_log_entry.hpp"
#include "logging/error_dialog.hpp"
#include "logging/log_manager.hpp"

namespace vp::logging {

inline constexpr std::string_view kLogFileMissingText = "Log file does not exist yet";
inline constexpr std::string_view kLogFileUnreadableText = "Failed to read log file";

struct LogInfo {
  std::string log_dir;
  std::string log_file_path;
  std::string log_content;
};

// {"log_dir": ..., "log_file_path": ..., "log_content": ...}
nlohmann::ordered_json to_json(const LogInfo& info);

// The live log file of the folder with its whole content, or one of the two
// fixed texts when it is missing or cannot be read.
LogInfo read_log_info(const std::filesystem::path& log_dir);

using LogDirFn = std::function<Result<std::filesystem::path>()>;

// `get_log_info`: the folder comes from `log_dir`; its error text is the
// command's.
Result<nlohmann::ordered_json> get_log_info(const LogDirFn& log_dir);

// The same over this machine's log folder (`platform::app_log_dir`), the one
// `application_log_config()` gives the log manager.
Result<nlohmann::ordered_json> get_log_info();

// Interface entries into the log, origin View, in order.
void write_log_batch(const LogManager& manager, std::span<const AppLogEntry> entries);

// `log_batch` {entries}: reads every entry first, so that one malformed entry
// rejects the batch before anything is logged. Replies null.
Result<nlohmann::ordered_json> log_batch(const nlohmann::ordered_json& args,
                                         const LogManager& manager);

// `cmd_get_error_codes`: the ten catalogue rows.
Result<nlohmann::ordered_json> cmd_get_error_codes(const nlohmann::ordered_json& args);

// `cmd_show_error_dialog` {code, message}: hands the dialog over and replies
// null without waiting for the user.
Result<nlohmann::ordered_json> cmd_show_error_dialog(const nlohmann::ordered_json& args,
                                                     DialogService& dialogs);

}  // namespace vp::logging
