#pragma once
// Small conversions several parts of the program share, with their exact
// texts, and the menu language they read.

#include <string>
#include <string_view>
#include <system_error>

#include "base/poisoned_lock.hpp"

namespace vp::lifecycle {

inline constexpr std::string_view kDefaultLang = "en";

// The menu language, registered with "en" at start-up.
struct LangState {
  PoisonMutex<std::string> lang{std::string(kDefaultLang)};
};

// A copy of the stored language; "en" when a writer failed while holding it.
std::string current_lang(LangState& state);

// "Could not acquire project lock: " followed by the error.
std::string format_lock_error(std::string_view error);

// "Error deserializing KvzIrNode: " followed by the JSON reader's error.
std::string format_error_text(std::string_view reader_error);

// A file-system error's own text, without a prefix.
std::string error_to_string(const std::error_code& error);

// The title of a node that has none.
std::string default_node_title();

}  // namespace vp::lifecycle
