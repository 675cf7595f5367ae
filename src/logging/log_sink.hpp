#pragma once
// The interface of a log output. A sink deals with its own failures: logging
// never reports a failure to whoever logged.

#include "logging/log_record.hpp"

namespace vp::logging {

class LogSink {
 public:
  virtual ~LogSink() = default;

  // Writes one record. Called only after enabled() said yes for it.
  virtual void write(const LogRecord& record) = 0;

  // Pushes out anything buffered; failures are ignored.
  virtual void flush() = 0;

  // Whether this sink takes the record at all.
  [[nodiscard]] virtual bool enabled(const LogRecord& record) const = 0;
};

}  // namespace vp::logging
