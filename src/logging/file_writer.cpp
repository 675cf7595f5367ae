/*
 * Writes log records as lines to a file and replaces that file when it is full or its dated name
 * changes. open_log_file_writer prepares the folder, opens the file and hands both the stream and
 * its present length to a FileWriter. Each write then works out the file name, rotates or reopens
 * if needed, cleans the formatted line, writes it and decides whether to flush. After construction
 * the stream, its name and its byte count change only under one mutex, which keeps lines of
 * different threads apart.
 */
#include "logging/file_writer.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/utf8.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace vp::logging {
namespace {

constexpr std::size_t kWriteBufferBytes = 8192;

// Goes on behind each inserted text, so a "{}" inside the replacement is not expanded again.
// "{}-log-{}.txt" with "current" gives "current-log-current.txt".
std::string replace_placeholders(std::string_view pattern, std::string_view with) {
  std::string out;
  out.reserve(pattern.size() + with.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = pattern.find("{}", pos);
    if (hit == std::string_view::npos) break;
    out.append(pattern.substr(pos, hit - pos));
    out.append(with);
    pos = hit + 2;
  }
  out.append(pattern.substr(pos));
  return out;
}

std::FILE* open_shared(const std::filesystem::path& path, bool append, std::error_code& ec) {
#if defined(_WIN32)
  // Read, write and delete sharing: the log command reads the file while it is
  // open, and size rotation renames it before the writer lets go of it.
  HANDLE handle = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return nullptr;
  }
  // On success the descriptor owns the handle, so from here on only the descriptor or the stream
  // may be closed; on failure the handle is still ours to close.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), append ? _O_APPEND : 0);
  if (fd == -1) {
    ec = std::error_code(errno, std::generic_category());
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, append ? "ab" : "wb");
  if (file == nullptr) {
    ec = std::error_code(errno, std::generic_category());
    _close(fd);
  }
  return file;
#else
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (file == nullptr) ec = std::error_code(errno, std::generic_category());
  return file;
#endif
}

}  // namespace

void FileCloser::operator()(std::FILE* file) const noexcept {
  if (file != nullptr) (void)std::fclose(file);
}

std::string log_file_name(const LogConfig& config, const LocalDateTime& moment) {
  if (config.rotation == RotationPolicy::Daily) {
    return replace_placeholders(config.file_name_pattern, format_local_date(moment));
  }
  return replace_placeholders(config.file_name_pattern, "current");
}

std::string format_file_line(const LogRecord& record) {
  // An uncoded record would show 000; the width of three is a minimum, so 999 fits and a larger
  // number widens the field.
  const std::uint32_t code = record.is_coded() ? std::get<Coded>(record.kind).code : 0;
  return fmt::format("[{}] [{}] [{}{:03}] {}\n", record.timestamp, log_origin_name(record.origin),
                     log_level_tag(record.level), code, record.message);
}

Result<LogFile> open_log_file(const LogConfig& config, const std::string& file_name) {
  std::error_code ec;
  LogFile file{open_shared(config.log_folder / file_name, config.append, ec)};
  // setvbuf needs an open stream and must come before the first write to it, so the check and the
  // buffer both belong here.
  if (!file) return fail(vp::os_error_text(ec));
  (void)std::setvbuf(file.get(), nullptr, _IOFBF, kWriteBufferBytes);
  return file;
}

FileWriter::FileWriter(LogConfig config, std::shared_ptr<LogClock> clock, LogFile file,
                       std::string file_name, std::uint64_t written_bytes)
    : config_(std::move(config)),
      clock_(std::move(clock)),
      current_file_name_(std::move(file_name)),
      written_bytes_(written_bytes),
      writer_(std::move(file)) {}

// write() does not repeat this test, so callers have to ask first to keep uncoded records out of
// the file.
bool FileWriter::enabled(const LogRecord& record) const { return record.is_coded(); }

void FileWriter::flush() {
  std::lock_guard lock(mutex_);
  if (writer_) (void)std::fflush(writer_.get());
}

// Call with mutex_ held. The open stream still belongs to the renamed file until write() replaces
// it.
void FileWriter::rotate_backups() {
  if (writer_) (void)std::fflush(writer_.get());
  // Oldest first, so every backup moves one place up before the live file
  // becomes ".1"; the oldest one beyond max_backups is overwritten.
  const std::filesystem::path live = config_.log_folder / current_file_name_;
  for (std::uint32_t i = config_.max_backups; i >= 1; --i) {
    std::filesystem::path source = live;
    if (i > 1) source += fmt::format(".{}", i - 1);
    std::filesystem::path target = live;
    target += fmt::format(".{}", i);
    std::error_code ec;
    // A missing source is normal on the first rotations, when few backups exist.
    if (!std::filesystem::exists(source, ec)) continue;
    if (std::filesystem::exists(target, ec)) std::filesystem::remove(target, ec);
    std::filesystem::rename(source, target, ec);
  }
}

void FileWriter::report_write_failure(int error_number) {
  const std::string text =
      fmt::format("[FileWriter] Failed to write: {}\n",
                  vp::os_error_text(std::error_code(error_number, std::generic_category())));
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
}

void FileWriter::write(const LogRecord& record) {
  const LocalDateTime moment = clock_->now();
  std::lock_guard lock(mutex_);

  const std::string name = log_file_name(config_, moment);
  bool reopen = false;
  // The limit is tested before the line is written, so a file may pass it by part of one line: at
  // 39990 of 40000 bytes a 46-byte line still goes in, and the next record rotates at 40036.
  if (config_.rotation == RotationPolicy::BySize && written_bytes_ >= config_.max_file_bytes) {
    rotate_backups();
    reopen = true;
  } else if (name != current_file_name_) {
    reopen = true;
  }
  if (reopen) {
    // When the new file cannot be opened, this record goes to the old one and
    // the next record tries again.
    if (auto opened = open_log_file(config_, name)) {
      // The assignment closes the old stream, which also writes out what it still holds.
      writer_ = std::move(*opened);
      current_file_name_ = name;
      written_bytes_ = 0;
    }
  }
  if (!writer_) return;

  const std::string line = vp::strip_control_sequences(format_file_line(record));
  errno = 0;
  const std::size_t written = std::fwrite(line.data(), 1, line.size(), writer_.get());
  if (written != line.size()) {
    report_write_failure(errno);
    // The error mark of a stream stays set until cleared; later writes start without it.
    std::clearerr(writer_.get());
    return;
  }
  // Counts the cleaned line, which is what went to the stream, not the raw one.
  written_bytes_ += line.size();
  const std::uint32_t lines = lines_since_flush_.fetch_add(1) + 1;

  const bool important = record.level == LogLevel::Info || record.level == LogLevel::Warn ||
                         record.level == LogLevel::Error;
  const bool count_reached =
      config_.flush_policy == FlushPolicy::EveryLines && lines >= config_.flush_every_lines;
  if (important || count_reached) {
    errno = 0;
    if (std::fflush(writer_.get()) != 0) {
      // With the buffer flushed after every line this is where a full disk
      // shows; say so instead of losing the line silently.
      report_write_failure(errno);
      std::clearerr(writer_.get());
    }
    // LevelOnly does not use the counter for its decision, so it is left alone there.
    if (config_.flush_policy != FlushPolicy::LevelOnly) lines_since_flush_.store(0);
  }
}

Result<std::unique_ptr<FileWriter>> open_log_file_writer(const LogConfig& config,
                                                         std::shared_ptr<LogClock> clock) {
  std::error_code ec;
  if (!std::filesystem::is_directory(config.log_folder, ec)) {
    ec.clear();
    std::filesystem::create_directories(config.log_folder, ec);
    if (ec) return fail(vp::os_error_text(ec));
  }
  const std::string name = log_file_name(config, clock->now());
  auto file = open_log_file(config, name);
  if (!file) return fail(file.error());
  const auto size = std::filesystem::file_size(config.log_folder / name, ec);
  // An unreadable size counts as 0, which can delay the next size rotation but does not stop the
  // log.
  const std::uint64_t written = ec ? 0 : static_cast<std::uint64_t>(size);
  return std::make_unique<FileWriter>(config, std::move(clock), std::move(*file), name, written);
}

}  // namespace vp::logging
