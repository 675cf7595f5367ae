/*
 * Answers the interface's log and error commands with JSON replies. Commands that need arguments
 * read them first and return the read error before they touch the log or the dialog. The log view
 * asks a callback for the folder and then reads the live file anew on each call; trouble with the
 * file itself becomes text in the reply, not a failed result. The log manager and the dialog
 * service are borrowed by reference, and no state is kept here between calls.
 */
#include "logging/log_commands.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/json_args.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "logging/log_json.hpp"
#include "platform/known_folders.hpp"

namespace vp::logging {
using ordered_json = nlohmann::ordered_json;

// `ordered_json` keeps insertion order, so the order of these assignments is the key order of the
// reply.
ordered_json to_json(const LogInfo& info) {
  ordered_json out = ordered_json::object();
  out["log_dir"] = info.log_dir;
  out["log_file_path"] = info.log_file_path;
  out["log_content"] = info.log_content;
  return out;
}

LogInfo read_log_info(const std::filesystem::path& log_dir) {
  const std::filesystem::path file = log_dir / kLiveLogFileName;
  LogInfo info{vp::path_to_utf8(log_dir), vp::path_to_utf8(file), {}};

  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  // Tested before `ec`, because a missing file may set an error code as well and would then be
  // reported as unreadable.
  if (status.type() == std::filesystem::file_type::not_found) {
    info.log_content = std::string{kLogFileMissingText};
    return info;
  }
  // Turns away directories and pipes before the open, which can block on a pipe. Links are
  // followed, so a link to a regular file passes.
  if (ec || status.type() != std::filesystem::file_type::regular) {
    info.log_content = std::string{kLogFileUnreadableText};
    return info;
  }
  std::ifstream in(file, std::ios::binary);
  std::string content;
  if (in) content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that vanishes after the status check fails to open and gets the unreadable text, not
  // the missing one.
  if (!in.is_open() || in.bad()) {
    info.log_content = std::string{kLogFileUnreadableText};
    return info;
  }
  // The writer may be in the middle of a line, possibly of a character; a cut
  // sequence shows as U+FFFD instead of hiding the whole log.
  info.log_content = vp::sanitize_utf8(content);
  return info;
}

Result<ordered_json> get_log_info(const LogDirFn& log_dir) {
  auto folder = log_dir();
  if (!folder) return fail(folder.error());
  return to_json(read_log_info(*folder));
}

Result<ordered_json> get_log_info() { return get_log_info(&vp::platform::app_log_dir); }

void write_log_batch(const LogManager& manager, std::span<const AppLogEntry> entries) {
  for (const auto& entry : entries) {
    // The code picks the route: with one, its number and name go along and `feature` is dropped;
    // without one, `feature` is passed instead.
    if (entry.code) {
      manager.write_log(entry.level, LogOrigin::View, log_code_number(*entry.code),
                        log_code_name(*entry.code), entry.message);
    } else {
      manager.write_view_log(entry.level, LogOrigin::View, entry.feature, entry.message);
    }
  }
}

Result<ordered_json> log_batch(const ordered_json& args, const LogManager& manager) {
  auto entries = json::read_arg<std::vector<AppLogEntry>>(args, "log_batch", "entries");
  if (!entries) return fail(entries.error());
  write_log_batch(manager, *entries);
  return ordered_json(nullptr);
}

Result<ordered_json> cmd_get_error_codes(const ordered_json& /*args*/) {
  // Starts as an array, so that an empty list would give [] and not null.
  ordered_json rows = ordered_json::array();
  for (const auto& entry : list_error_codes()) rows.push_back(to_json(entry));
  return rows;
}

Result<ordered_json> cmd_show_error_dialog(const ordered_json& args, DialogService& dialogs) {
  constexpr std::string_view kCommand = "cmd_show_error_dialog";
  // `message` is not looked at when `code` already failed.
  auto code = json::read_arg<ErrorCode>(args, kCommand, "code");
  if (!code) return fail(code.error());
  auto message = json::read_arg<std::string>(args, kCommand, "message");
  if (!message) return fail(message.error());
  show_error_dialog(dialogs, *code, *message);
  return ordered_json(nullptr);
}

}  // namespace vp::logging
