#include "base/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <type_traits>

#include <fmt/format.h>

#include "base/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vp {
namespace {

std::string system_message(int code) {
#ifdef _WIN32
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    text.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr,
                        nullptr);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  if (text.empty()) text = "Unknown error";
  return text;
#else
  char buffer[256];
  // The GNU strerror_r returns its text (possibly a static one), the POSIX one
  // fills the buffer; handle both.
  auto result = strerror_r(code, buffer, sizeof buffer);
  if constexpr (std::is_same_v<decltype(result), char*>) {
    return result != nullptr ? std::string(result) : std::string("Unknown error");
  } else {
    return result == 0 ? std::string(buffer) : std::string("Unknown error");
  }
#endif
}

}  // namespace

std::string os_error_text(int code) {
  // A message catalogue in a legacy encoding must not leak invalid UTF-8 into
  // replies and files.
  return fmt::format("{} (os error {})", sanitize_utf8(system_message(code)), code);
}

std::string os_error_text(const std::error_code& ec) {
#ifdef _WIN32
  // Windows keeps errno values (generic) apart from system error codes.
  if (ec.category() == std::generic_category()) {
    return fmt::format("{} (os error {})", sanitize_utf8(ec.message()), ec.value());
  }
#endif
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return os_error_text(ec.value());
  }
  return sanitize_utf8(ec.message());
}

std::string last_os_error_text() {
#ifdef _WIN32
  return os_error_text(static_cast<int>(GetLastError()));
#else
  return os_error_text(errno);
#endif
}

}  // namespace vp
