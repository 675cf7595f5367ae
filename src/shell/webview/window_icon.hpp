#pragma once
// The icon every window gets that sets none of its own: the application's
// logo (the blue rounded square with the white glyph of the page's
// app-icon.svg) at 32 × 32 pixels.

#include <array>
#include <cstddef>
#include <cstdint>

namespace vp::shell::webview {

inline constexpr int kWindowIconSize = 32;

// Four bytes a pixel, red, green, blue, alpha; rows from the top; the
// rounded corners transparent.
using WindowIconPixels =
    std::array<std::uint8_t, std::size_t{kWindowIconSize} * kWindowIconSize * 4>;

const WindowIconPixels& default_window_icon();

}  // namespace vp::shell::webview
