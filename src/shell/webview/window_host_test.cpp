/*
 * Feeds load_window_host() bytes that cannot be a module and checks that each comes back as an
 * error text.
 */
#include "shell/webview/window_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/webview/embedded_config.hpp"

namespace vp::shell::webview {
namespace {

// A module that cannot be loaded ends in a clear text, never in a crash.
TEST(WindowHost, AModuleThatCannotBeLoadedIsAnError) {
  // Needed only for the signature, as neither case gets as far as creating a host.
  WebShell shell(*embedded_app_config(), *embedded_permissions(), embedded_ui());
  const std::string not_elf = "not a shared object";
  struct Case {
    std::span<const unsigned char> bytes;
    std::string error_start;
  };
  // An empty span has a message of its own. For the other bytes only the beginning is compared,
  // because the text after the colon is not fixed here.
  const Case cases[] = {
      {{}, "the window module is missing from the program"},
      {{reinterpret_cast<const unsigned char*>(not_elf.data()), not_elf.size()},
       "could not load the window module: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_start);
    auto host = load_window_host(c.bytes, shell, {});
    ASSERT_FALSE(host.has_value());
    EXPECT_TRUE(host.error().starts_with(c.error_start)) << host.error();
  }
}

}  // namespace
}  // namespace vp::shell::webview
