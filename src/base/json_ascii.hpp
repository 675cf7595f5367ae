#pragma once
// JSON text with every character outside ASCII written as a \u escape (a
// UTF-16 surrogate pair above U+FFFF). It reads back as the same value: only
// strings hold such characters, and inside a string an escape stands for its
// character. A browser takes all-ASCII text in as one byte a character, where
// a single kana anywhere makes it two bytes for the whole text.

#include <string>

namespace vp::json {

// `text` must be JSON text; a byte that is not UTF-8 becomes \ufffd, as the
// browser would read it.
std::string ascii_escaped(std::string text);

}  // namespace vp::json
