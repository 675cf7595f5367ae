#pragma once
// The application context (configuration, permission table, embedded
// interface files) is built on a thread of its own with an 8 MiB stack,
// whatever the main thread's stack, and the caller waits for it.

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "shell/webview/app_config.hpp"
#include "shell/webview/embedded_files.hpp"
#include "shell/webview/permission_table.hpp"

namespace vp::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct AppContext {
  shell::webview::AppConfig config;
  shell::webview::PermissionTable permissions;
  const shell::webview::EmbeddedAssets* assets = nullptr;
};

// The embedded configuration, permission table and interface files.
Result<AppContext> generate_context();

// Runs `make` on the context thread and waits for it. A thread that cannot be
// started ends the process ("unable to create thread with 8MiB stack"); a
// `make` that fails or throws gives its error.
Result<AppContext> create_context_on_thread(const std::function<Result<AppContext>()>& make);

// The failure of the context thread: its one line on standard error, then
// exit status 101.
[[noreturn]] void context_creation_failed(const std::string& error);

}  // namespace vp::app
