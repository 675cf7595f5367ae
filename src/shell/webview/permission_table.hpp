#pragma once
// The permission table of the shell's own service commands
// ("plugin:<service>|<command>"), compiled in from config/permissions.json.
// Every page request to a service command is checked here before any service
// code runs: the command must be granted to the sending window, for the
// program's own page. The program's own commands (no "plugin:" prefix) are
// outside the table.
//
// The scopes are narrower than "every path": file-system commands reach only
// the folders and files the user picked in a dialog ("$PICKED/**") and the
// application-data folder ("$APPDATA/**"); the opener takes only https, http,
// mailto and tel addresses; open_path refuses programs and anything that is
// not a plain file or folder the user may read.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vp::shell::webview {

struct PermissionScope {
  std::vector<Json> allow;  // {"path": pattern} or {"url": pattern}
  std::vector<Json> deny;
};

struct PermissionGrant {
  std::string origin;                 // "local": the program's own page
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> webviews;  // label patterns
  std::optional<std::size_t> scope;   // index into the command scopes
};

// Who sends a request.
struct RequestSource {
  std::string window_label;
  bool own_page = true;  // the page came from the embedded files
};

// What a granted request may touch.
struct Permit {
  std::vector<const PermissionScope*> command_scopes;
  const PermissionScope* service_scope = nullptr;
};

// The places a path pattern's variables stand for.
struct PathPlaces {
  std::filesystem::path app_data;
  std::vector<std::filesystem::path> picked;  // folders and files picked in dialogs
};

class PermissionTable {
 public:
  std::map<std::string, std::vector<PermissionGrant>> granted;
  std::map<std::string, std::vector<PermissionGrant>> refused;
  std::vector<PermissionScope> command_scopes;
  std::map<std::string, PermissionScope> service_scopes;

  // The scopes the request runs with, or the refusal text.
  Result<Permit> check(std::string_view command_key, const RequestSource& source) const;
};

Result<PermissionTable> parse_permission_table(std::string_view text);

// Whether a command name belongs to the shell's services.
bool is_service_command(std::string_view name);

// Glob match: "*" any run of characters, "?" one character.
bool glob_match(std::string_view pattern, std::string_view text);

// A path a file-system command names, made absolute and free of links and
// "..", checked against the path patterns of the permit. The answer is the
// resolved path.
Result<std::filesystem::path> allowed_path(const Permit& permit, std::string_view path,
                                           const PathPlaces& places);

// An address the opener is asked to open, checked against the URL patterns.
Status allowed_url(const Permit& permit, std::string_view url);

// What open_path opens: an existing plain file or folder the user may read,
// never a program (an executable bit, or a launcher or script by its name).
Status openable_path(const std::filesystem::path& path);

}  // namespace vp::shell::webview
