#pragma once
// What the text printers put on the terminal. File names, messages and details
// come from project files and from the file system, so they may hold escape
// sequences (clear the screen, set the window title) or line breaks that would
// pass for report lines of their own.

#include <cstddef>
#include <string>
#include <string_view>

namespace vp::cli {

// `text` as one terminal line: bytes that are not UTF-8 become U+FFFD, escape
// sequences and control characters are dropped as in the console log, and a
// line feed is shown as the two characters "\n". Printable text, backslashes
// included, stays as it is.
std::string terminal_line(std::string_view text);

// The columns a terminal gives `text`: two for East Asian wide and fullwidth
// characters and for emoji shown as pictures, none for combining marks,
// variation selectors and zero-width characters, one for the rest (ambiguous
// characters included, as terminals outside East Asian locales show them).
// Tables padded with blanks line up only when padded by this width.
std::size_t terminal_width(std::string_view text);

// `text` followed by blanks up to `width` columns; a wider text stays whole.
std::string pad_to_width(std::string_view text, std::size_t width);

}  // namespace vp::cli
