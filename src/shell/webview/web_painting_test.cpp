/*
 * Checks the painting decision against temporary folders standing in for /dev/dri, and then the
 * environment variable that choose_web_painting() leaves behind. ScopedEnv sets up the variables
 * for each environment test.
 */
#include "shell/webview/web_painting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/testing/scoped_env.hpp"
#include "base/testing/temp_dir.hpp"

namespace vp::shell::webview {
namespace {

TEST(WebPainting, PaintsOnTheCpuOnlyWithoutAGpuToPaintOn) {
  struct Case {
    const char* what;
    const char* node;  // the file made in the DRI folder, if any
    std::optional<std::string_view> always_software;
    bool cpu;
  };
  const Case cases[] = {
      {"a render node", "renderD128", std::nullopt, false},
      {"a render node, software not asked for", "renderD128", "0", false},
      {"a render node, software asked for", "renderD128", "1", true},
      {"a render node, software asked for by name", "renderD128", "true", true},
      {"a render node, the variable empty", "renderD128", "", false},
      {"only a display node", "card0", std::nullopt, true},
      {"an empty folder", nullptr, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vp::testing::TempDir dri("vp_painting");
    // The temporary stream creates the file and closes it at once. A plain file will do for a
    // device node, as only its name and access rights are looked at.
    if (c.node != nullptr) std::ofstream(dri / c.node) << "";
    EXPECT_EQ(web_views_paint_on_cpu(dri.path(), c.always_software), c.cpu);
  }
  // A folder that does not exist must count as having no render node, not raise an error.
  vp::testing::TempDir parent("vp_painting");
  EXPECT_TRUE(web_views_paint_on_cpu(parent / "no-such-folder", std::nullopt));
}

TEST(WebPainting, LeavesTheUsersOwnChoiceAlone) {
  for (const char* chosen : {"0", "1"}) {
    vp::testing::ScopedEnv choice("WEBKIT_SKIA_ENABLE_CPU_RENDERING", chosen);
    // This alone would lead to CPU painting, so the "0" round shows that the user's value wins.
    vp::testing::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
    choose_web_painting();
    EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), chosen);
  }
}

TEST(WebPainting, AsksForCpuPaintingWhenOnlySoftwareGlIsThere) {
  vp::testing::ScopedEnv choice("WEBKIT_SKIA_ENABLE_CPU_RENDERING", nullptr);
  // Settles the answer before any folder is read, so the result does not depend on the GPU of the
  // machine running the test.
  vp::testing::ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  choose_web_painting();
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
}

}  // namespace
}  // namespace vp::shell::webview
