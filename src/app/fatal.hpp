#pragma once
// A broken start-up of the windowed application: one line on standard error,
// then the process ends with status 101, as it does when the application
// context cannot be created.

#include <string_view>

namespace vp::app {

inline constexpr int kStartupFailureStatus = 101;

[[noreturn]] void fatal(std::string_view message);

}  // namespace vp::app
