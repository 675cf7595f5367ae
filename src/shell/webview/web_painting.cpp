/*
 * Decides from a DRI folder and the LIBGL_ALWAYS_SOFTWARE value whether web views paint on the
 * CPU, and passes a yes on through the environment. The decision takes both inputs as parameters,
 * so it can be run against a made-up folder; choose_web_painting() supplies the real ones.
 */
#include "shell/webview/web_painting.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace vp::shell::webview {

namespace {

constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Mesa reads the variable as a boolean: unset, empty, "0" and "false" ask
// for nothing.
bool asks_for_software(std::optional<std::string_view> value) {
  return value && !value->empty() && *value != "0" && *value != "false";
}

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  // Opening a missing folder sets `error` and gives an end iterator instead of throwing, so the
  // loop is skipped and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator(dri, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("renderD") && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool web_views_paint_on_cpu(const std::filesystem::path& dri,
                            std::optional<std::string_view> always_software) {
  return asks_for_software(always_software) || !has_render_node(dri);
}

void choose_web_painting() {
  // Any set value counts as a choice, even "0" or an empty one.
  if (std::getenv(kCpuRendering) != nullptr) return;
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  // A string_view must not be built from a null pointer, so an unset variable becomes nullopt.
  if (web_views_paint_on_cpu("/dev/dri", software != nullptr
                                             ? std::optional<std::string_view>(software)
                                             : std::nullopt)) {
    ::setenv(kCpuRendering, "1", 0);
  }
}

}  // namespace vp::shell::webview
