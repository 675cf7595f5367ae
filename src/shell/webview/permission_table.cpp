/*
 * Decides which service commands a page may call and which paths and addresses those calls may
 * touch. parse_permission_table reads the table and checks its grants; check then looks up a
 * command for a window and returns a Permit that points at the scopes that apply. allowed_path and
 * allowed_url take that Permit and try its deny patterns before its allow patterns, refusing
 * whatever matches neither. openable_path is separate: it looks at the file itself, not at the
 * table.
 */
#include "shell/webview/permission_table.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/json_kit.hpp"
#include "base/paths.hpp"
#include "platform/program_files.hpp"

template <>
struct vp::json::Record<vp::shell::webview::PermissionScope> {
  using S = vp::shell::webview::PermissionScope;
  static constexpr std::string_view name = "PermissionScope";
  static constexpr auto fields =
      std::tuple{field("allow", &S::allow).defaulted(), field("deny", &S::deny).defaulted()};
};

template <>
struct vp::json::Record<vp::shell::webview::PermissionGrant> {
  using G = vp::shell::webview::PermissionGrant;
  static constexpr std::string_view name = "PermissionGrant";
  static constexpr auto fields =
      std::tuple{field("origin", &G::origin), field("windows", &G::windows),
                 field("webviews", &G::webviews).defaulted(), field("scope", &G::scope)};
};

template <>
struct vp::json::Record<vp::shell::webview::PermissionTable> {
  using T = vp::shell::webview::PermissionTable;
  static constexpr std::string_view name = "PermissionTable";
  static constexpr auto fields =
      std::tuple{field("granted", &T::granted), field("refused", &T::refused).defaulted(),
                 field("commandScopes", &T::command_scopes).defaulted(),
                 field("serviceScopes", &T::service_scopes).defaulted()};
};

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "plugin:";

// The service of "plugin:<service>|<command>".
std::string_view service_of(std::string_view key) {
  // The key has to start with the prefix, which check makes sure of first. "plugin:dialog|open"
  // gives "dialog".
  key.remove_prefix(kPrefix.size());
  return key.substr(0, key.find('|'));
}

bool window_matches(const PermissionGrant& grant, std::string_view label) {
  return std::any_of(grant.windows.begin(), grant.windows.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, label); });
}

std::vector<std::string> patterns(const std::vector<Json>& entries, const char* key) {
  std::vector<std::string> out;
  for (const Json& e : entries) {
    // Entries without a text under this key are passed over, so a pattern list may come out empty
    // even when the scope has entries.
    if (e.is_object() && e.contains(key) && e[key].is_string()) {
      out.push_back(e[key].get<std::string>());
    }
  }
  return out;
}

// Whether a resolved path is matched by one path pattern.
bool path_pattern_matches(std::string_view pattern, const fs::path& path,
                          const PathPlaces& places) {
  auto below = [&](const fs::path& root, bool tree) {
    // An application-data folder that is not set matches nothing.
    if (root.empty()) return false;
    std::error_code ec;
    // The root is resolved in the same way as the path it is compared with; otherwise a folder
    // reached through a link would never match.
    fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return false;
    return tree ? is_within(base, path) : base == path;
  };
  if (pattern == "**") return true;
  if (pattern == "$APPDATA/**") return below(places.app_data, true);
  if (pattern == "$PICKED/**") {
    return std::any_of(places.picked.begin(), places.picked.end(), [&](const fs::path& p) {
      std::error_code ec;
      // A picked folder opens its tree; a picked file only itself.
      return below(p, fs::is_directory(p, ec));
    });
  }
  // Any other pattern is compared with the whole path as text, and "*" also runs across "/".
  return glob_match(pattern, path_to_utf8(path));
}

std::string lower_scheme(std::string_view url) {
  std::string out(url);
  const std::size_t colon = out.find(':');
  // Only the part before the first colon changes: "HTTP:Abc" becomes "http:Abc". A text without a
  // colon is lowered as a whole.
  for (std::size_t i = 0; i < out.size() && i < colon; ++i) {
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  }
  return out;
}

}  // namespace

bool is_service_command(std::string_view name) { return name.starts_with(kPrefix); }

bool glob_match(std::string_view pattern, std::string_view text) {
  // Matches greedily with one point of return: star is the place of the last "*" and mark is where
  // its run ends in the text. With "a*c" and "abcc" the star first covers nothing, then "b"; "c"
  // matches too early, so the star grows to "bc" and the last "c" ends both.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // A mismatch after a star lets that star take one more character and retries the rest of the
      // pattern from there. Earlier stars need no second try.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Result<Permit> PermissionTable::check(std::string_view command_key,
                                      const RequestSource& source) const {
  const std::string refusal = fmt::format("Command `{}` is not allowed for the window `{}`",
                                          command_key, source.window_label);
  if (!is_service_command(command_key)) return fail(refusal);
  const std::string key(command_key);
  auto applies = [&](const PermissionGrant& g) {
    // A grant counts only for origin "local", for one of the shell's own pages, and for a window
    // label that one of its patterns matches.
    return g.origin == "local" && source.own_page && window_matches(g, source.window_label);
  };
  // Refusals are looked at before grants, so a command that is both refused and granted for a
  // window is refused.
  if (const auto r = refused.find(key); r != refused.end()) {
    if (std::any_of(r->second.begin(), r->second.end(), applies)) return fail(refusal);
  }
  const auto it = granted.find(key);
  if (it == granted.end()) return fail(refusal);
  Permit permit;
  bool any = false;
  for (const PermissionGrant& grant : it->second) {
    if (!applies(grant)) continue;
    any = true;
    if (grant.scope && *grant.scope < command_scopes.size()) {
      // The Permit keeps pointers into this table, so the table has to outlive it and its scope
      // list must not change meanwhile.
      permit.command_scopes.push_back(&command_scopes[*grant.scope]);
    }
  }
  // The command may be granted, but to other windows only.
  if (!any) return fail(refusal);
  // The service's scope is optional; without it the pointer stays as it was, and allowed_url
  // refuses when it is null.
  if (const auto s = service_scopes.find(std::string(service_of(command_key)));
      s != service_scopes.end()) {
    permit.service_scope = &s->second;
  }
  return permit;
}

Result<PermissionTable> parse_permission_table(std::string_view text) {
  auto table = json::from_text<PermissionTable>(text);
  if (!table) return fail("Invalid permission table: " + table.error());
  for (const auto& [key, grants] : table->granted) {
    if (!is_service_command(key) || key.find('|') == std::string::npos) {
      return fail(fmt::format("Invalid permission table: `{}` is no service command", key));
    }
    for (const PermissionGrant& g : grants) {
      // The scope is an index into command_scopes: with two scopes, 0 and 1 are valid and 2 is
      // refused here, when the table is read, rather than at the first call.
      if (g.scope && *g.scope >= table->command_scopes.size()) {
        return fail(fmt::format("Invalid permission table: `{}` names the missing scope {}", key,
                                *g.scope));
      }
    }
  }
  return table;
}

Result<fs::path> allowed_path(const Permit& permit, std::string_view path,
                              const PathPlaces& places) {
  const std::string refusal =
      fmt::format("The path `{}` is outside the folders the page may reach", path);
  // A NUL would end the path early in the system calls, so the file opened would not be the one
  // that was checked.
  if (path.empty() || path.find('\0') != std::string_view::npos) return fail(refusal);
  const fs::path given = path_from_utf8(path);
  if (!given.is_absolute()) return fail(refusal);
  std::error_code ec;
  // Links are followed so that none leads out of an allowed folder.
  const fs::path resolved = fs::weakly_canonical(normalize_lexically(given), ec);
  if (ec) return fail(refusal);
  // A grant without any scope allows the command but no path.
  if (permit.command_scopes.empty()) return fail(refusal);
  // The deny patterns of all scopes are tried before any allow pattern, so a denial in one grant
  // also holds against an allowance in another.
  for (const PermissionScope* scope : permit.command_scopes) {
    for (const std::string& pattern : patterns(scope->deny, "path")) {
      if (path_pattern_matches(pattern, resolved, places)) return fail(refusal);
    }
  }
  for (const PermissionScope* scope : permit.command_scopes) {
    for (const std::string& pattern : patterns(scope->allow, "path")) {
      // The resolved path is returned for the caller to use, as it is the one that was matched.
      if (path_pattern_matches(pattern, resolved, places)) return resolved;
    }
  }
  return fail(refusal);
}

Status allowed_url(const Permit& permit, std::string_view url) {
  const std::string refusal = fmt::format("The address `{}` may not be opened", url);
  if (permit.service_scope == nullptr) return fail(refusal);
  // Schemes are case-insensitive, so they are lowered before matching; the patterns are taken as
  // written and need a lower-case scheme.
  const std::string text = lower_scheme(url);
  for (const std::string& pattern : patterns(permit.service_scope->deny, "url")) {
    if (glob_match(pattern, text)) return fail(refusal);
  }
  for (const std::string& pattern : patterns(permit.service_scope->allow, "url")) {
    if (glob_match(pattern, text)) return {};
  }
  return fail(refusal);
}

Status openable_path(const fs::path& path) {
  const std::string shown = path_to_utf8(path);
  struct stat info {};
  // stat follows links, so the checks below are about the target.
  if (::stat(path.c_str(), &info) != 0) {
    return fail(fmt::format("`{}` does not exist", shown));
  }
  if (S_ISDIR(info.st_mode)) {
    // Listing a folder needs the read right, and reaching its entries needs the execute right.
    if (::access(path.c_str(), R_OK | X_OK) != 0) {
      return fail(fmt::format("`{}` cannot be read", shown));
    }
    return {};
  }
  // Devices, sockets and pipes are refused, as opening one could block or act on hardware.
  if (!S_ISREG(info.st_mode)) return fail(fmt::format("`{}` is no file or folder", shown));
  if (::access(path.c_str(), R_OK) != 0) return fail(fmt::format("`{}` cannot be read", shown));
  const std::string program = fmt::format("`{}` is a program and is not opened", shown);
  if (platform::is_program_file(path)) return fail(program);
  return {};
}

}  // namespace vp::shell::webview
