#pragma once
// The text pieces of a machine's telemetry line. They do not depend on the
// machine's types, so they live outside the template.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vp::fsm {

// "10s", "1.5s", "250ms", "1.000001ms", "7µs", "0ns": the largest unit that fits,
// with a decimal fraction only where needed and no trailing zeros. Negative
// durations are written as zero.
std::string format_duration(std::chrono::nanoseconds duration);

// Seconds as a double: whole seconds plus the remaining nanoseconds / 1e9.
// Negative durations count as zero.
double duration_seconds(std::chrono::nanoseconds duration);

// A text as a quoted literal: `"` and `\` get a backslash, tab, carriage return
// and line feed become \t \r \n, other control characters \u{hex}. A byte that
// is not valid UTF-8 is written as \u{fffd}, so the line stays valid text.
std::string quote_literal(std::string_view text);

// "[" id "] Status: " status ", State: " state ", Source: " source
// ", Elapsed: " seconds with two decimals "s, Budget: " budget.
std::string format_telemetry(std::string_view id, std::string_view status,
                             std::optional<std::string_view> state,
                             const std::optional<std::string>& source,
                             std::chrono::nanoseconds elapsed,
                             std::optional<std::chrono::nanoseconds> budget);

}  // namespace vp::fsm
