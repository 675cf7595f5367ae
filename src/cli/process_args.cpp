/*
 * Keeps one process-wide copy of the command line behind a mutex and hands out copies of it. The
 * first recording wins. A reader that comes before it gets a fresh query of the system, which is
 * not stored, so a later recording still takes effect.
 */
#include "cli/process_args.hpp"

#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#endif

namespace vp::cli {
namespace {

// Built on first use, so the lock also works when called from another static's initializer.
std::mutex& args_mutex() {
  static std::mutex m;
  return m;
}

std::optional<std::vector<std::string>>& recorded() {
  static std::optional<std::vector<std::string>> args;
  return args;
}

std::vector<std::string> system_arguments() {
  std::vector<std::string> args;
#ifdef _WIN32
  // The narrow argv of main() is in the ANSI code page; the wide command line
  // is the real one.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The count n includes the terminating zero, since the length passed is -1: "abc" gives n = 4
    // and a string of 3.
    std::string text(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), n, nullptr, nullptr);
    args.push_back(std::move(text));
  }
  LocalFree(wide);
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return args;
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    // Steps over the zero byte, so two zeros in a row yield an empty argument instead of losing
    // it.
    start = end + 1;
  }
#endif
  return args;
}

}  // namespace

void remember_process_arguments(int argc, char** argv) {
  std::lock_guard lock(args_mutex());
  if (recorded()) return;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  recorded() = system_arguments();
#else
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  recorded() = std::move(args);
#endif
}

std::vector<std::string> process_arguments() {
  {
    std::lock_guard lock(args_mutex());
    if (recorded()) return *recorded();
  }
  return system_arguments();
}

}  // namespace vp::cli
