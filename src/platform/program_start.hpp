#pragma once
// When this process started, in milliseconds since 1970: set once by the entry
// point before anything else, read by the shell's start-up timestamps.

#include <cstdint>
#include <optional>

namespace vp::platform {

// The first call sets the value; later calls change nothing.
void set_program_start_ms(std::uint64_t millis);
// None until it was set.
std::optional<std::uint64_t> program_start_ms();

}  // namespace vp::platform
