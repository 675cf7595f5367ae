#pragma once
// The console sink: every record as one coloured line on the standard output.

#include <cstdio>
#include <string>

#include "logging/log_sink.hpp"

namespace vp::logging {

// The coloured console line of a record, line feed included.
std::string format_console_line(const LogRecord& record);

class ConsoleWriter final : public LogSink {
 public:
  // The stream is the standard output in the application; tests hand in a
  // temporary file to read the lines back.
  explicit ConsoleWriter(std::FILE* out = stdout) noexcept : out_(out) {}

  void write(const LogRecord& record) override;
  void flush() override;
  [[nodiscard]] bool enabled(const LogRecord& record) const override;

 private:
  std::FILE* out_;
};

}  // namespace vp::logging
