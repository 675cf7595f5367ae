#pragma once
// The operating-system facts and the opener. The opener takes only what the
// permission table lets through: addresses of the allowed schemes, paths in
// reach of the page, never a program. Launching is the backend's (the
// desktop's default application); tests pass their own launcher.

#include <filesystem>
#include <functional>
#include <string>

#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

// Opens an address ("https://…", "file:///…") with the desktop's default
// application.
using Launcher = std::function<Status(const std::string& uri)>;

// A local path as a "file://" address, its bytes outside the unreserved set
// percent-encoded.
std::string file_uri(const std::filesystem::path& path);

void register_os_service(WebShell& shell);
void register_opener_service(WebShell& shell, Launcher launcher);

// The user's language as a BCP 47 tag ("ja-JP") from LC_ALL, LC_MESSAGES or
// LANG; none for the C locale.
std::optional<std::string> user_locale();

}  // namespace vp::shell::webview
