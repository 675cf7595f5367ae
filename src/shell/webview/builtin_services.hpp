#pragma once
// The shell's services that need no window: application facts and the event
// service's page-side commands.

#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

// The version of this shell itself, which the app service reports beside the
// program's version.
inline constexpr std::string_view kShellVersion = "0.1.0";

void register_app_service(WebShell& shell);
void register_event_service(WebShell& shell);

// A string argument of a service command, or the refusal text.
Result<std::string> string_arg(const ServiceCall& call, std::string_view key);

}  // namespace vp::shell::webview
