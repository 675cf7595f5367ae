#include "shell/webview/embedded_module.hpp"

#include <fmt/format.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <string>

#include "base/os_error.hpp"

namespace vp::shell::webview {

Result<void*> load_embedded_module(std::span<const unsigned char> module, std::string_view what,
                                   const char* entry) {
#ifdef _WIN32
  (void)module;
  (void)entry;
  return fail(fmt::format("the {} is not built for Windows", what));
#else
  if (module.empty()) return fail(fmt::format("the {} is missing from the program", what));
  // Shown in /proc/<pid>/maps: "virako-pennwick-window".
  const std::string name = fmt::format("virako-pennwick-{}", what.substr(0, what.find(' ')));
  const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return fail(fmt::format("could not hold the {}: {}", what, last_os_error_text()));
  std::size_t done = 0;
  while (done < module.size()) {
    const ssize_t n = ::write(fd, module.data() + done, module.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = last_os_error_text();
      ::close(fd);
      return fail(fmt::format("could not hold the {}: {}", what, error));
    }
    done += static_cast<std::size_t>(n);
  }
  // The loader knows an object by the name it was opened under: were the
  // descriptor closed, the next module would get the same number, and so the
  // same name, and be answered with the one loaded before. A loaded module's
  // descriptor is therefore kept open, as the module itself stays.
  void* handle = ::dlopen(fmt::format("/proc/self/fd/{}", fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    ::close(fd);
    const char* error = ::dlerror();
    return fail(fmt::format("could not load the {}: {}", what, error ? error : "?"));
  }
  void* found = ::dlsym(handle, entry);
  if (found == nullptr) return fail(fmt::format("the {} has no entry point", what));
  return found;
#endif
}

}  // namespace vp::shell::webview
