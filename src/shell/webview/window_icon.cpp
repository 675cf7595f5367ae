/*
 * Rasterises the logo into an RGBA byte array instead of loading it from a file. draw() takes 16
 * sample points in each pixel, asks in_square and then in_glyph about them, and turns the two
 * counts into alpha and a blend of blue and white. default_window_icon keeps the one finished
 * array and hands out a reference to it.
 */
#include "shell/webview/window_icon.hpp"

#include <algorithm>
#include <cmath>

namespace vp::shell::webview {
namespace {

// The logo's drawing in its 32-unit square: a square rounded by 7 units and
// the glyph, a polygon.
constexpr double kRadius = 7.0;
struct Point {
  double x;
  double y;
};
constexpr std::array<Point, 7> kGlyph{
    {{9, 8}, {13, 8}, {16, 19}, {19, 8}, {23, 8}, {18, 24}, {14, 24}}};

bool in_square(double x, double y) {
  // The nearest point of the inner square from 7 to 25; in a corner it is the rounding circle's
  // centre. (0.5, 0.5) is measured from (7, 7): 42.25 + 42.25 = 84.5 > 49, so it lies outside.
  const double cx = std::clamp(x, kRadius, kWindowIconSize - kRadius);
  const double cy = std::clamp(y, kRadius, kWindowIconSize - kRadius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

// Even-odd rule.
bool in_glyph(double x, double y) {
  bool inside = false;
  for (std::size_t i = 0, j = kGlyph.size() - 1; i < kGlyph.size(); j = i++) {
    const Point a = kGlyph[i];
    const Point b = kGlyph[j];
    // The first test passes only edges that cross the height y, so a horizontal edge never reaches
    // the division by b.y - a.y.
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Drawn once with 4 × 4 samples a pixel, so that the edges are smooth.
WindowIconPixels draw() {
  constexpr int kSamples = 4;
  constexpr std::array<double, 3> kBlue{0x3B, 0x82, 0xF6};
  WindowIconPixels pixels{};
  for (int py = 0; py < kWindowIconSize; ++py) {
    for (int px = 0; px < kWindowIconSize; ++px) {
      int covered = 0;
      int white = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          if (!in_square(x, y)) continue;
          ++covered;
          if (in_glyph(x, y)) ++white;
        }
      }
      auto* out = &pixels[(static_cast<std::size_t>(py) * kWindowIconSize + px) * 4];
      if (covered == 0) continue;
      // Relative to the covered samples, not to all 16: a half-covered edge pixel keeps its full
      // blue, and alpha alone carries the coverage.
      const double share = static_cast<double>(white) / covered;
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::lround(kBlue[c] + (255 - kBlue[c]) * share));
      out[3] = static_cast<std::uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
    }
  }
  return pixels;
}

}  // namespace

const WindowIconPixels& default_window_icon() {
  static const WindowIconPixels pixels = draw();
  return pixels;
}

}  // namespace vp::shell::webview
