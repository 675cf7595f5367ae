#include "shell/webview/window_host.hpp"

#include <fmt/format.h>

#ifndef _WIN32
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "base/os_error.hpp"

namespace vp::shell::webview {

Result<std::unique_ptr<WindowHost>> load_window_host(std::span<const unsigned char> module,
                                                     WebShell& shell,
                                                     const WindowHostOptions& options) {
#ifdef _WIN32
  (void)module;
  (void)shell;
  (void)options;
  return fail("the window module is not built for Windows");
#else
  if (module.empty()) return fail("the window module is missing from the program");
  const int fd = ::memfd_create("virako-pennwick-window", MFD_CLOEXEC);
  if (fd < 0) return fail("could not hold the window module: " + last_os_error_text());
  std::size_t done = 0;
  while (done < module.size()) {
    const ssize_t n = ::write(fd, module.data() + done, module.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string error = last_os_error_text();
      ::close(fd);
      return fail("could not hold the window module: " + error);
    }
    done += static_cast<std::size_t>(n);
  }
  // Every symbol is bound now, so a module that does not fit the program fails
  // here with a clear text instead of later in the middle of a call. The
  // handle is never closed: the window's code stays until the process ends.
  void* handle = ::dlopen(fmt::format("/proc/self/fd/{}", fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    return fail(std::string("could not load the window module: ") + (error ? error : "?"));
  }
  auto create = reinterpret_cast<CreateWindowHost>(::dlsym(handle, kWindowHostEntry));
  if (create == nullptr) return fail("the window module has no entry point");
  return std::unique_ptr<WindowHost>(create(shell, options));
#endif
}

}  // namespace vp::shell::webview
