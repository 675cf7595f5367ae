#pragma once
// The loopback backend's main loop: work posted from any thread runs, in
// order, on the thread that runs the loop, until quit gives the exit code.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace vp::app {

class MainQueue {
 public:
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(fn));
    }
    changed_.notify_one();
  }

  // The loop ends after the work it is running now.
  void quit(int code) {
    {
      std::lock_guard lock(mutex_);
      if (!code_) code_ = code;
    }
    changed_.notify_one();
  }

  int run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return code_.has_value() || !work_.empty(); });
      if (code_) return *code_;
      auto fn = std::move(work_.front());
      work_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  std::optional<int> code_;
};

}  // namespace vp::app
