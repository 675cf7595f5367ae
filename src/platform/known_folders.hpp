#pragma once
// Where the application keeps its own files. On Linux the folders follow the
// XDG base-directory rules, so a test isolates itself by pointing XDG_DATA_HOME
// (and TMPDIR or XDG_RUNTIME_DIR) at a temporary folder. Nothing here creates a
// folder but user_temp_dir's private fallback.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace vp::platform {

// The application's reverse-domain identifier, the name of its folders.
inline constexpr std::string_view kAppIdentifier = "com.virako.pennwick";

// The user's home folder ($HOME, else the password database; %USERPROFILE% on
// Windows).
Result<std::filesystem::path> home_dir();

// Linux: $XDG_DATA_HOME/<identifier> when XDG_DATA_HOME is an absolute path,
// else ~/.local/share/<identifier>. Windows: the roaming application-data
// folder joined with the identifier.
Result<std::filesystem::path> app_data_dir();

// Linux: app_data_dir()/logs. Windows: the local application-data folder, the
// identifier, then "logs".
Result<std::filesystem::path> app_log_dir();

// The per-user folder for temporary files: $TMPDIR when it is an absolute path,
// else /tmp; on Windows the folder GetTempPath names.
Result<std::filesystem::path> temp_dir();

// The temporary folder that is the user's alone, where the application keeps
// its temporary files (the sample project, copies of images). Linux:
// $XDG_RUNTIME_DIR when it is an absolute path to a folder of this user that
// nobody else may enter; else temp_dir()/virako-pennwick-<uid>, created with
// mode 0700 when missing and refused when it is a link, belongs to someone
// else, or others may enter it and it cannot be closed to them. Windows:
// temp_dir(), which is already per user.
Result<std::filesystem::path> user_temp_dir();

// The application's own temporary folder: user_temp_dir()/virako/pennwick.
Result<std::filesystem::path> app_temp_dir();

}  // namespace vp::platform
