/*
 * Checks the exact texts, and the language fallback once a writer has failed.
 */
#include "lifecycle/shell_texts.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vp::lifecycle {
namespace {

TEST(ShellTextsTest, CurrentLangFallsBackToEnglishWhenPoisoned) {
  LangState state;
  EXPECT_EQ(current_lang(state), "en");
  **state.lang.lock() = "ja";
  EXPECT_EQ(current_lang(state), "ja");
  try {
    // Unwinding destroys the guard while the exception is in flight, which poisons the lock. The
    // "ja" write above released its guard normally, so its value could still be read.
    auto guard = state.lang.lock();
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(current_lang(state), "en");
}

TEST(ShellTextsTest, Texts) {
  EXPECT_EQ(format_lock_error(""), "Could not acquire project lock: ");
  EXPECT_EQ(format_error_text("missing field `data`"),
            "Error deserializing KvzIrNode: missing field `data`");
  // The 2 is the value of ENOENT, which this error condition carries.
  EXPECT_EQ(error_to_string(std::make_error_code(std::errc::no_such_file_or_directory)),
            "No such file or directory (os error 2)");
  EXPECT_EQ(default_node_title(), "Untitled Node");
}

}  // namespace
}  // namespace vp::lifecycle
