#pragma once
// What the text printers put on the terminal. File names, messages and details
// come from project files and from the file system, so they may hold escape
// sequences (clear the screen, set the window title) or line breaks that would
// pass for report lines of their own.

#include <string>
#include <string_view>

namespace vp::cli {

// `text` as one terminal line: bytes that are not UTF-8 become U+FFFD, escape
// sequences and control characters are dropped as in the console log, and a
// line feed is shown as the two characters "\n". Printable text, backslashes
// included, stays as it is.
std::string terminal_line(std::string_view text);

}  // namespace vp::cli
