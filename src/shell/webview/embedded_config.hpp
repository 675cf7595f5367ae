#pragma once
// The configuration and the permission table compiled into the program. Only
// code that links the generated table (vp_shell_webview_ui) includes this.

#include "shell/webview/app_config.hpp"
#include "shell/webview/embedded_files.hpp"
#include "shell/webview/permission_table.hpp"

namespace vp::shell::webview {

inline Result<AppConfig> embedded_app_config() {
  return parse_app_config(embedded_text("app.json"));
}

inline Result<PermissionTable> embedded_permissions() {
  return parse_permission_table(embedded_text("permissions.json"));
}

}  // namespace vp::shell::webview
