#pragma once
// The operating system's error texts in the form users and the interface see:
// the system's message followed by its error number, e.g.
// "No such file or directory (os error 2)". Always valid UTF-8.

#include <string>
#include <system_error>

namespace vp {

// `code` is an errno value on POSIX systems and a GetLastError value on Windows.
std::string os_error_text(int code);

// For codes of the system or generic category this is os_error_text(value);
// other categories give their own message.
std::string os_error_text(const std::error_code& ec);

// The text for errno (POSIX) or GetLastError() (Windows) as it stands now.
std::string last_os_error_text();

}  // namespace vp
