/*
 * Pins down the exact bytes of the stored width, which texts are accepted on reading, and how
 * loading and saving treat the file and the store together. The tests that touch the disk work in
 * a temporary folder of their own. A width of 256 is the default, so in the reading table it means
 * that the text was refused.
 */
#include "app/state/window_dimensions.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"

namespace vp::app::state {
namespace {

using testing::TempDir;

// Whole numbers keep a decimal part, as in 256.0. JSON has no NaN or infinity, so both are written
// as null, which the reader then refuses in favour of the default.
TEST(WindowDimensions, FileBytes) {
  const struct {
    double width;
    std::string_view bytes;
  } cases[] = {
      {256.0, "{\n  \"sidebar_width\": 256.0\n}"},
      {300.0, "{\n  \"sidebar_width\": 300.0\n}"},
      {280.25, "{\n  \"sidebar_width\": 280.25\n}"},
      {0.0, "{\n  \"sidebar_width\": 0.0\n}"},
      {-12.5, "{\n  \"sidebar_width\": -12.5\n}"},
      {std::numeric_limits<double>::quiet_NaN(), "{\n  \"sidebar_width\": null\n}"},
      {std::numeric_limits<double>::infinity(), "{\n  \"sidebar_width\": null\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(render_window_dimensions({c.width}), c.bytes);
  }
}

// Unknown members are skipped, even when repeated, but a second "sidebar_width" spoils the whole
// text. White space around the value is fine, while a byte order mark before it or anything else
// after it is not. An array must hold exactly one number.
TEST(WindowDimensions, ReadingRules) {
  const struct {
    std::string_view text;
    double width;  // 256 where the file is refused
  } cases[] = {
      {R"({"sidebar_width": 300})", 300.0},
      {" \t\r\n{\"sidebar_width\":280.5}\n ", 280.5},
      {R"({"sidebar_width": 3e2})", 300.0},
      {R"({"other": [1, {"x": 2}], "sidebar_width": 300, "other": true})", 300.0},
      {"[320]", 320.0},
      {"[]", 256.0},
      {"[320, 1]", 256.0},
      {R"({"sidebar_width": null})", 256.0},
      {R"({"sidebar_width": "300"})", 256.0},
      {"{}", 256.0},
      {R"({"sidebar_width": 300, "sidebar_width": 310})", 256.0},
      {"\xEF\xBB\xBF{\"sidebar_width\": 300}", 256.0},
      {R"({"sidebar_width": 300} x)", 256.0},
      {R"({"sidebar_width": 300}{})", 256.0},
      {"", 256.0},
      {"300", 256.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir("vp_app_state");
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // read. Binary mode keeps the line ends as the table gives them.
    std::ofstream(dir / "app_state.json", std::ios::binary) << c.text;
    EXPECT_EQ(read_sidebar_width(dir.path()), c.width);
  }
}

TEST(WindowDimensions, SaveThenLoadAndMissingFile) {
  TempDir dir("vp_app_state");
  // Neither folder exists yet, so the save has to create both, whereas loading must leave the disk
  // untouched.
  const auto data = dir / "nested" / "app";
  lifecycle::WindowStateStore store;
  load_window_dimensions(data, store);
  EXPECT_EQ((*store.dimensions.lock())->sidebar_width, 256.0);
  EXPECT_FALSE(std::filesystem::exists(data / "app_state.json"));

  store_sidebar_width(data, store, 300);
  EXPECT_EQ(testing::slurp(data / "app_state.json"), "{\n  \"sidebar_width\": 300.0\n}");

  // A fresh store plays the next start of the program: its 300 can only have come from the file.
  lifecycle::WindowStateStore next;
  load_window_dimensions(data, next);
  EXPECT_EQ((*next.dimensions.lock())->sidebar_width, 300.0);
}

TEST(WindowDimensions, ADamagedFileIsSetAsideBeforeTheNextSave) {
  TempDir dir("vp_app_state");
  std::ofstream(dir / "app_state.json") << R"({"sidebar_width": )";
  lifecycle::WindowStateStore store;
  load_window_dimensions(dir.path(), store);
  EXPECT_EQ((*store.dimensions.lock())->sidebar_width, 256.0);
  store_sidebar_width(dir.path(), store, 300);
  // The end of the new name is not fixed, so the copies are found by prefix. Comparing with a list
  // of one text checks both that there is a single copy and that it holds the damaged bytes
  // unchanged, even after the save.
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("app_state.json.bad-")) {
      kept.push_back(testing::slurp(entry.path()));
    }
  }
  EXPECT_EQ(kept, std::vector<std::string>{R"({"sidebar_width": )"});
}

// The file is rewritten from the one field of the record, not merged with what it held, so "theme"
// is lost.
TEST(WindowDimensions, ExtraMembersAreDroppedAtTheNextSave) {
  TempDir dir("vp_app_state");
  std::ofstream(dir / "app_state.json") << R"({"sidebar_width": 300, "theme": "dark"})";
  lifecycle::WindowStateStore store;
  load_window_dimensions(dir.path(), store);
  store_sidebar_width(dir.path(), store, 300);
  EXPECT_EQ(testing::slurp(dir / "app_state.json"), "{\n  \"sidebar_width\": 300.0\n}");
}

TEST(WindowDimensions, PoisonedStoreChangesNothing) {
  TempDir dir("vp_app_state");
  lifecycle::WindowStateStore store;
  // Leaving the block by an exception while the guard is held poisons the store. The 999 written
  // before the throw stays in it as a marker.
  try {
    auto guard = store.dimensions.lock();
    (*guard)->sidebar_width = 999;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  store_sidebar_width(dir.path(), store, 300);
  EXPECT_FALSE(std::filesystem::exists(dir / "app_state.json"));
  // A valid file, so a store that still shows 999 proves that the poison stopped the load, not a
  // parse error.
  std::ofstream(dir / "app_state.json") << R"({"sidebar_width": 310})";
  load_window_dimensions(dir.path(), store);
  // An ordinary lock gives no guard on a poisoned store, so the check has to look past the poison.
  EXPECT_EQ(store.dimensions.lock_ignoring_poison()->sidebar_width, 999);
}

}  // namespace
}  // namespace vp::app::state
