#pragma once
// Unicode rules the import and its tools need beyond UTF-8 walking: white
// space by the Unicode White_Space property (the ideographic space included)
// and full lower-casing.

#include <string>
#include <string_view>

namespace vp::interchange {

bool is_white_space_only(std::string_view text);
// `text` without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);
// Full Unicode lower-casing (root locale); invalid UTF-8 is returned unchanged.
std::string to_lower_unicode(std::string_view text);
// A token as a message quotes it: its first 80 characters, "…" after them
// when there are more, so that a broken line of megabytes gives a message
// one can read.
std::string quoted_token(std::string_view text);

}  // namespace vp::interchange
