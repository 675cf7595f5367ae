#pragma once
// How the web views paint: on the GPU through Skia's GL backend (WebKit's
// default), or on the CPU.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vp::shell::webview {

// Whether the web views should paint on the CPU: when the machine has no
// GPU render node under `dri` (normally /dev/dri) that this process may
// open, or `always_software` (LIBGL_ALWAYS_SOFTWARE) asks for Mesa's
// software rasteriser. Either way the only GL the web process could get
// is a software one, and Skia's GPU painting over it is CPU painting with
// a texture cache in ordinary memory on top: fifty chapters opened one
// after another left the web process about 125 MB more that way, still held
// half a minute later, against about 50 MB painting on the CPU.
bool web_views_paint_on_cpu(const std::filesystem::path& dri,
                            std::optional<std::string_view> always_software);

// Asks WebKit's web processes started from here on to paint on the CPU when
// web_views_paint_on_cpu() says so, unless the user chose either way through
// WEBKIT_SKIA_ENABLE_CPU_RENDERING. Before the first web view, while no
// other thread reads the environment.
void choose_web_painting();

}  // namespace vp::shell::webview
