/*
 * Checks the drawn icon by its byte count and by single pixels, read through at(), that lie wholly
 * outside the square, on the blue or on the glyph, so that no expected value depends on edge
 * smoothing.
 */
#include "shell/webview/window_icon.hpp"

#include <gtest/gtest.h>

namespace vp::shell::webview {
namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba at(int x, int y) {
  const auto* p = &default_window_icon()[(static_cast<std::size_t>(y) * kWindowIconSize + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(WindowIcon, IsTheLogoAtThirtyTwoPixels) {
  // 32 × 32 pixels of 4 bytes each.
  EXPECT_EQ(default_window_icon().size(), 4096u);
  struct Case {
    const char* where;
    int x, y;
    Rgba want;
  };
  const Case cases[] = {
      {"a rounded corner", 0, 0, {0, 0, 0, 0}},
      {"the other corner", 31, 31, {0, 0, 0, 0}},
      {"the square's edge", 16, 1, {0x3B, 0x82, 0xF6, 255}},
      {"beside the glyph", 5, 16, {0x3B, 0x82, 0xF6, 255}},
      {"the glyph's left stroke", 11, 9, {255, 255, 255, 255}},
      {"the glyph's foot", 16, 23, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    const Rgba got = at(c.x, c.y);
    EXPECT_EQ(got.a, c.want.a) << c.where;
    // Where nothing is drawn, only the alpha is compared.
    if (c.want.a == 0) continue;
    EXPECT_EQ(got.r, c.want.r) << c.where;
    EXPECT_EQ(got.g, c.want.g) << c.where;
    EXPECT_EQ(got.b, c.want.b) << c.where;
  }
}

}  // namespace
}  // namespace vp::shell::webview
