#include "shell/webview/embedded_module.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vp::shell::webview {
namespace {

std::vector<unsigned char> file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A module that cannot be used ends in a clear text naming it, never in a
// crash.
TEST(EmbeddedModule, AModuleThatCannotBeUsedIsAnError) {
  const std::string not_elf = "not a shared object";
  // A real shared object without our entry point: the library the shell
  // already uses for its random tokens.
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&sodium_init), &info), 0);
  const std::vector<unsigned char> library = file_bytes(info.dli_fname);
  ASSERT_FALSE(library.empty());
  struct Case {
    std::span<const unsigned char> bytes;
    std::string error_start;
  };
  // The shared object comes first: it stays loaded, and the bytes after it
  // must still be judged as themselves, not taken for it.
  const Case cases[] = {
      {library, "the loopback module has no entry point"},
      {{reinterpret_cast<const unsigned char*>(not_elf.data()), not_elf.size()},
       "could not load the loopback module: "},
      {{}, "the loopback module is missing from the program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_start);
    auto entry = load_embedded_module(c.bytes, "loopback module", "vp_create_loopback_host");
    ASSERT_FALSE(entry.has_value());
    EXPECT_TRUE(entry.error().starts_with(c.error_start)) << entry.error();
  }
}

}  // namespace
}  // namespace vp::shell::webview
