/*
 * Checks the two destinations of an adapter warning: standard error while no global log manager is
 * set, and the live log file once one is. Converting kUnsupported raises the warning in both
 * tests. The first test needs the process-wide slot to be empty, so the second fills it only
 * inside a child process and reports back through its exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/json_reader.hpp"
#include "base/testing/temp_dir.hpp"
#include "document/tiptap_adapter.hpp"
#include "logging/log_config.hpp"
#include "logging/log_manager.hpp"

namespace vp::document {
namespace {

using logging::LogCode;
using logging::LogLevel;

// The unknown block type is dropped with one warning and the conversion still succeeds, so both
// tests can check the result as well as the line.
const char* const kUnsupported = R"({"type":"doc","content":[{"type":"details"}]})";

TEST(AdapterWarning, GoesToStandardErrorBeforeLoggingStarts) {
  // A manager set earlier in this process would take the messages, and the capture below would
  // stay empty.
  ASSERT_EQ(logging::global_log_manager_if_set(), nullptr);
  ::testing::internal::CaptureStderr();
  // The message already starts with the tag, and the fallback adds its own without looking, so the
  // expected line carries it twice.
  log_tiptap_adapter_warning(LogLevel::Error, LogCode::EditorSanityCheckFailed,
                             "[tiptap_adapter] m");
  auto saved = tiptap_to_ir(*json::parse(kUnsupported));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saved);
  EXPECT_EQ(
      err,
      "[tiptap_adapter][Error] [tiptap_adapter] m\n"
      "[tiptap_adapter][Warn] [tiptap_adapter] Unsupported Tiptap block dropped: type=details "
      "context=block\n");
}

TEST(AdapterWarning, LevelNames) {
  EXPECT_EQ(log_level_name(LogLevel::Info), "Info");
  EXPECT_EQ(log_level_name(LogLevel::Warn), "Warn");
  EXPECT_EQ(log_level_name(LogLevel::Error), "Error");
  EXPECT_EQ(log_level_name(LogLevel::Debug), "Debug");
  EXPECT_EQ(log_level_name(LogLevel::Trace), "Trace");
}

// Filling the process-wide slot cannot be undone, so this runs in a child.
// The child runs the test from its start, so it makes its own log folder
// and removes it before it exits, whatever the outcome.
TEST(AdapterWarningDeathTest, GoesToTheLogManagerOnceItIsSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int outcome = [] {
          // std::_Exit runs no destructors, so the folder lives in a lambda that returns before
          // the exit call.
          vp::testing::TempDir folder("vp-doc-log");
          auto manager = logging::init_log_manager(logging::application_log_config(folder.path()));
          if (!manager) return 2;
          auto saved = tiptap_to_ir(*json::parse(kUnsupported));
          if (!saved) return 3;
          // The file is read back next, so lines still held in the sinks must be written out
          // first.
          logging::global_log_manager().flush_log_sinks();
          const bool logged =
              vp::testing::slurp(folder / logging::kLiveLogFileName)
                  .find(
                      "[CORE] [WRN503] [tiptap_adapter] Unsupported Tiptap block dropped: "
                      "type=details context=block\n") != std::string::npos;
          // Exit codes tell the failures apart: 2 for no manager, 3 for a failed conversion, 4 for
          // a missing line.
          return logged ? 0 : 4;
        }();
        std::_Exit(outcome);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vp::document
