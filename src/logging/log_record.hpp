#pragma once
// One log entry as the sinks receive it. It is built once per call and shared
// by every sink, so formatting work (the timestamp above all) happens once.

#include <cstdint>
#include <string>
#include <variant>

#include "logging/log_level.hpp"

namespace vp::logging {

// An entry that names a log code: the code's identifier and its number.
struct Coded {
  std::string code_name;
  std::uint32_t code = 0;
};

// An entry of the interface that names no log code; the label is the
// interface's feature name.
struct Uncoded {
  std::string label;
};

using LogRecordKind = std::variant<Coded, Uncoded>;

struct LogRecord {
  std::string timestamp;  // local time, "%Y-%m-%d %H:%M:%S.%3f"
  std::string message;
  LogRecordKind kind;
  LogOrigin origin = LogOrigin::Core;
  LogLevel level = LogLevel::Info;

  [[nodiscard]] bool is_coded() const noexcept { return std::holds_alternative<Coded>(kind); }
};

}  // namespace vp::logging
