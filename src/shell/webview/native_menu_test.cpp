/*
 * Runs a table of accelerator texts through gtk_accelerator and compares each answer with the GTK
 * spelling, or with nullopt where the text has to be refused.
 */
#include "shell/webview/native_menu.hpp"

#include <gtest/gtest.h>

namespace vp::shell::webview {
namespace {

TEST(NativeMenu, AcceleratorsInGtkSyntax) {
  const struct {
    std::string_view given;
    std::optional<std::string> gtk;
  } cases[] = {
      {"CmdOrCtrl+N", "<Control>n"},
      {"CmdOrCtrl+Shift+N", "<Control><Shift>n"},
      {"CmdOrCtrl+O", "<Control>o"},
      {"Alt+1", "<Alt>1"},
      {"N", "n"},
      {"", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"Hyper+N", std::nullopt},
      {"CmdOrCtrl+NN", std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the failing row's input in the report, since all rows share one EXPECT line.
    SCOPED_TRACE(c.given);
    EXPECT_EQ(gtk_accelerator(c.given), c.gtk);
  }
}

}  // namespace
}  // namespace vp::shell::webview
