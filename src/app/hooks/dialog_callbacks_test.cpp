/*
 * Calls the dialog and second-launch callbacks with a FakeApp and compares the lines left in a
 * shared Trace, so both the content and the order of the calls are checked as plain text. The
 * clearing test works on real files and links below a temporary directory, with a log writer that
 * feeds a trace of its own.
 */
#include "app/hooks/dialog_callbacks.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "lifecycle/testing_support.hpp"

namespace vp::app::hooks {
namespace {

namespace fs = std::filesystem;
using lifecycle::testing::FakeApp;
using lifecycle::testing::Trace;

TEST(DialogCallbacksTest, PickersEmitTheChosenPathOnly) {
  auto trace = std::make_shared<Trace>();
  auto app = std::make_shared<FakeApp>(trace);
  // An empty optional is what a cancelled picker hands over; the trace has to be still empty
  // before the chosen paths follow.
  new_project_dialog_callback(app, std::nullopt);
  open_project_dialog_callback(app, std::nullopt);
  EXPECT_TRUE(trace->entries().empty());
  new_project_dialog_callback(app, fs::path("/home/w/新しい本"));
  open_project_dialog_callback(app, fs::path("/home/w/book/project.json.vpen"));
  EXPECT_EQ(trace->entries(),
            (std::vector<std::string>{R"(emit new-project-request "/home/w/新しい本")",
                                      R"(emit load-project "/home/w/book/project.json.vpen")"}));
}

TEST(DialogCallbacksTest, ClearDataClearsThenRestartsOnlyWhenConfirmed) {
  auto trace = std::make_shared<Trace>();
  auto app = std::make_shared<FakeApp>(trace);
  clear_data_callback(app, false);
  EXPECT_TRUE(trace->entries().empty());
  clear_data_callback(app, true);
  EXPECT_EQ(trace->entries(), (std::vector<std::string>{"clear browsing data", "restart"}));
}

TEST(DialogCallbacksTest, SecondLaunchPathsBecomeAbsoluteAgainstItsWorkingFolder) {
  struct Case {
    std::vector<std::string> arguments;
    std::string working_directory;
    std::string expected;
  };
  // Row by row: a relative path is joined to the folder, dot segments are folded away, an option
  // and an absolute path pass through, and an empty working directory leaves a relative argument
  // alone.
  const std::vector<Case> cases = {
      {{"./virako-pennwick", "book/project.json.vpen"},
       "/home/w",
       R"(["./virako-pennwick","/home/w/book/project.json.vpen"])"},
      {{"virako-pennwick", "../other/./book"},
       "/home/w/novels",
       R"(["virako-pennwick","/home/w/other/book"])"},
      {{"virako-pennwick", "--automation", "/abs/book"},
       "/home/w",
       R"(["virako-pennwick","--automation","/abs/book"])"},
      {{"virako-pennwick", "book"}, "", R"(["virako-pennwick","book"])"},
  };
  for (const Case& c : cases) {
    // A new trace for each row, so the comparison sees exactly one emit.
    auto trace = std::make_shared<Trace>();
    single_instance_callback(std::make_shared<FakeApp>(trace), c.arguments, c.working_directory);
    EXPECT_EQ(trace->entries(), std::vector<std::string>{"emit single-instance " + c.expected});
  }
}

TEST(DialogCallbacksTest, ClearingTheTempFolderNeverFollowsALinkOutOfIt) {
  vp::testing::TempDir root("vp_clear_temp");
  const fs::path outside = root.path() / "outside";
  const fs::path temp = root.path() / "virako" / "pennwick";
  fs::create_directories(outside / "keep");
  std::ofstream(outside / "keep" / "chapter.txt") << "mine";
  fs::create_directories(temp / "images");
  std::ofstream(temp / "images" / "copy.png") << "png";
  // Two links lead out of the folder, one to a directory and one to a file, at different depths.
  // Both must vanish while their targets stay.
  fs::create_directory_symlink(outside, temp / "images" / "to-outside");
  fs::create_symlink(outside / "keep" / "chapter.txt", temp / "file-link");

  auto trace = std::make_shared<Trace>();
  clear_temp_folder(temp, Trace::writer(trace));
  // `symlink_status` looks at the entry itself, so a link left at this path would be noticed too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  EXPECT_TRUE(fs::exists(outside / "keep" / "chapter.txt"));
  EXPECT_EQ(
      trace->entries(),
      std::vector<std::string>{"INF Successfully cleared temporary directory: " + temp.string()});

  clear_temp_folder(temp, Trace::writer(trace));  // nothing there: nothing logged
  EXPECT_EQ(trace->entries().size(), 1u);
}

}  // namespace
}  // namespace vp::app::hooks
