#include "logging/console_writer.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace vp::logging {
namespace {

constexpr std::string_view kReset = "\x1b[0m";

std::string_view message_colour(LogLevel level) {
  switch (level) {
    case LogLevel::Warn:
      return "\x1b[33m";
    case LogLevel::Error:
      return "\x1b[31m";
    default:
      return "";
  }
}

}  // namespace

std::string format_console_line(const LogRecord& record) {
  // Messages and labels may come from the page; they must not be able to drive
  // the terminal, so their escape sequences and control characters are dropped
  // here and only our own colour codes reach the console.
  std::string kind;
  if (const auto* coded = std::get_if<Coded>(&record.kind)) {
    kind = fmt::format("\x1b[32m[{}{:03}]{}", log_level_tag(record.level), coded->code, kReset);
  } else {
    const auto& uncoded = std::get<Uncoded>(record.kind);
    kind = fmt::format("\x1b[33m[TMP]{}\x1b[36m[{}]{}", kReset,
                       vp::strip_control_sequences(uncoded.label), kReset);
  }
  const std::string_view origin =
      record.origin == LogOrigin::View ? "\x1b[34m[VIEW]" : "\x1b[35m[CORE]";
  return fmt::format("[{}] {}{} {} {}{}{}\n", record.timestamp, origin, kReset, kind,
                     message_colour(record.level), vp::strip_control_sequences(record.message),
                     kReset);
}

void ConsoleWriter::write(const LogRecord& record) {
  if (out_ == nullptr) return;
  const std::string line = format_console_line(record);
  // One call per line: the stream's own lock keeps lines of different threads
  // from interleaving. Console failures never stop the application.
  (void)std::fwrite(line.data(), 1, line.size(), out_);
  (void)std::fflush(out_);
}

void ConsoleWriter::flush() {
  if (out_ != nullptr) (void)std::fflush(out_);
}

bool ConsoleWriter::enabled(const LogRecord& /*record*/) const { return true; }

}  // namespace vp::logging
