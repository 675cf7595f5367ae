#pragma once
// The path service: path arithmetic for the page, as pure functions of text,
// and the known folders the page may ask for by name. Nothing here touches
// the disk except resolve, which starts from the working folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

// A known folder by the page's name for it ("appData", "appLog", "appTemp",
// "home", "document", "download", "picture", "video", "temp"); the
// application-data folder is the shell's, so that tests can move it.
Result<std::filesystem::path> known_directory(std::string_view name,
                                              const std::filesystem::path& app_data);

void register_path_service(WebShell& shell);

}  // namespace vp::shell::webview
