#pragma once
// The updater service for the page:
//
//   check                 -> null, or {version, currentVersion, body}
//   download              -> null; the update found by the last check, verified
//   install               -> {installed, path}: the executable replaced, or
//                            where the verified file is when it cannot be
//   download_and_install  -> the same as install
//
// Downloading reports "updater-progress" events ({event: "Started" |
// "Progress" | "Finished", data}) to the page that asked.

#include <filesystem>

#include "shell/webview/updater/updater.hpp"
#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

struct UpdaterServiceOptions {
  UpdaterSettings settings;
  std::filesystem::path downloads;   // where verified updates wait
  std::filesystem::path executable;  // what an update replaces
};

inline constexpr std::string_view kUpdaterProgressEvent = "updater-progress";

// The settings of the configuration; the running version is the configured one.
UpdaterSettings updater_settings(const AppConfig& config);

void register_updater_service(WebShell& shell, UpdaterServiceOptions options);

}  // namespace vp::shell::webview
