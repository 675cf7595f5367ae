#pragma once
// The file sink: coded records as plain lines in the log folder, with size or
// daily rotation and numbered backups.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.hpp"
#include "logging/log_clock.hpp"
#include "logging/log_config.hpp"
#include "logging/log_sink.hpp"

namespace vp::logging {

// The file name for a moment: every "{}" of the pattern replaced by the local
// date under Daily, by "current" otherwise.
std::string log_file_name(const LogConfig& config, const LocalDateTime& moment);

// The plain log file line of a record, line feed included, before cleaning.
std::string format_file_line(const LogRecord& record);

struct FileCloser {
  void operator()(std::FILE* file) const noexcept;
};
using LogFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens (creating it when missing) the file in the log folder behind an
// 8192-byte buffer, appending or emptying it by config.append. The error is
// the operating system's message.
Result<LogFile> open_log_file(const LogConfig& config, const std::string& file_name);

class FileWriter final : public LogSink {
 public:
  FileWriter(LogConfig config, std::shared_ptr<LogClock> clock, LogFile file, std::string file_name,
             std::uint64_t written_bytes);

  void write(const LogRecord& record) override;
  void flush() override;
  [[nodiscard]] bool enabled(const LogRecord& record) const override;

  [[nodiscard]] const LogConfig& config() const noexcept { return config_; }

 private:
  void rotate_backups();
  void report_write_failure(int error_number);

  const LogConfig config_;
  const std::shared_ptr<LogClock> clock_;

  std::mutex mutex_;
  std::string current_file_name_;
  std::uint64_t written_bytes_ = 0;
  LogFile writer_;
  std::atomic<std::uint32_t> lines_since_flush_{0};
};

// Creates the log folder when needed and opens the file for the clock's
// current moment; written_bytes starts at the file's present length.
Result<std::unique_ptr<FileWriter>> open_log_file_writer(const LogConfig& config,
                                                         std::shared_ptr<LogClock> clock);

}  // namespace vp::logging
