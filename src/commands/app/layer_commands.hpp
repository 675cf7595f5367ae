#pragma once
// The commands this layer answers without another subsystem: start-up times,
// the legal texts and the greeting (the page count is the export family's).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace vp::commands {

// When the shell's set-up hook finished, in milliseconds since 1970: written
// once at the end of the hook (later calls change nothing), none until then.
void set_setup_completed_ms(std::uint64_t millis);
std::optional<std::uint64_t> setup_completed_ms();

// [program start, set-up completed], each 0 while unset.
Json startup_timestamps();

// "Hello, {name}! You've been greeted from C++!"
std::string greeting(std::string_view name);

}  // namespace vp::commands
