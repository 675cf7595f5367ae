#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json_reader.hpp"
#include "base/uuid.hpp"
#include "document/tiptap_adapter.hpp"
#include "logging/log_config.hpp"
#include "logging/log_manager.hpp"

namespace vp::document {
namespace {

using logging::LogCode;
using logging::LogLevel;

const char* const kUnsupported = R"({"type":"doc","content":[{"type":"orderedList"}]})";

TEST(AdapterWarning, GoesToStandardErrorBeforeLoggingStarts) {
  ASSERT_EQ(logging::global_log_manager_if_set(), nullptr);
  ::testing::internal::CaptureStderr();
  log_tiptap_adapter_warning(LogLevel::Error, LogCode::EditorSanityCheckFailed, "[tiptap_adapter] m");
  auto saved = tiptap_to_ir(*json::parse(kUnsupported));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(saved);
  EXPECT_EQ(err,
            "[tiptap_adapter][Error] [tiptap_adapter] m\n"
            "[tiptap_adapter][Warn] [tiptap_adapter] Unsupported Tiptap block dropped: type=orderedList "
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
TEST(AdapterWarningDeathTest, GoesToTheLogManagerOnceItIsSet) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto folder = std::filesystem::temp_directory_path() / ("vp-doc-log-" + new_uuid_v4().to_string());
  EXPECT_EXIT(
      {
        auto manager = logging::init_log_manager(logging::application_log_config(folder));
        if (!manager) std::_Exit(2);
        auto saved = tiptap_to_ir(*json::parse(kUnsupported));
        if (!saved) std::_Exit(3);
        logging::global_log_manager().flush_log_sinks();
        std::ifstream in(folder / logging::kLiveLogFileName);
        std::stringstream text;
        text << in.rdbuf();
        const bool logged = text.str().find("[CORE] [WRN503] [tiptap_adapter] Unsupported Tiptap block dropped: "
                                            "type=orderedList context=block\n") != std::string::npos;
        std::_Exit(logged ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace vp::document
