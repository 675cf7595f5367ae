/*
 * Gives the logging tests surroundings they control. TempDir makes a folder and removes it with
 * its contents, ManualClock replaces the system clock, and CapturedStream stands in for standard
 * output. read_file and text() return whole contents for comparison with expected bytes.
 */
#pragma once
// Helpers shared by the logging tests: a temporary folder, a clock that stands
// still until told otherwise, and a console stream that can be read back.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>

#include "logging/log_clock.hpp"

namespace vp::logging::testing {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The random number separates test processes running at once, and the counter separates
    // folders within one process.
    path_ = std::filesystem::temp_directory_path() /
            ("vp-logging-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code is used so that a failed removal does not throw from the
    // destructor.
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class ManualClock final : public LogClock {
 public:
  explicit ManualClock(LocalDateTime at) : at_(at) {}
  LocalDateTime now() const override {
    // The lock lets a test call set() while another thread is logging.
    std::lock_guard lock(mutex_);
    return at_;
  }
  void set(LocalDateTime at) {
    std::lock_guard lock(mutex_);
    at_ = at;
  }

 private:
  mutable std::mutex mutex_;
  LocalDateTime at_;
};

// 2025-03-07 09:05:01.042 local time at UTC+09:00, plus `extra`.
inline LocalDateTime sample_moment(std::chrono::nanoseconds extra = {}) {
  using namespace std::chrono;
  // The extra 300 microseconds give tests a fraction to cut: .0423 must show as .042.
  const auto local = sys_days{2025y / March / 7} + 9h + 5min + 1s + 42ms + 300us + extra;
  // LocalDateTime takes the UTC moment and the offset, so 09:05:01 local is passed as 00:05:01
  // with nine hours.
  return LocalDateTime{local - 9h, 9h};
}

class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;
  std::FILE* get() const { return file_; }
  std::string text() const {
    // C requires a flush or a reposition between writing to a stream and reading from it.
    std::fflush(file_);
    std::rewind(file_);
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
    // Back to the end, so that later log lines follow the earlier ones and text() can be called
    // repeatedly.
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  std::FILE* file_;
};

inline std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps line ends as written. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vp::logging::testing
