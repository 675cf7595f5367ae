/*
 * Implements a clock that reads the system and one that moves only when told, and holds the
 * process-wide clock behind a mutex. Readers receive their own shared_ptr, taken under the lock,
 * so the clock they hold outlives a replacement made meanwhile. The scoped replacement goes
 * through the same getter and setter as other callers.
 */
#include "platform/clock.hpp"

namespace vp::platform {

SysTime SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::seconds SystemClock::local_offset(SysTime at) const { return local_utc_offset(at); }

ManualClock::ManualClock(SysTime start, std::chrono::seconds offset)
    : now_(start), offset_(offset) {}

SysTime ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::chrono::seconds ManualClock::local_offset(SysTime) const {
  std::lock_guard lock(mutex_);
  return offset_;
}

void ManualClock::set(SysTime t) {
  std::lock_guard lock(mutex_);
  now_ = t;
}

void ManualClock::advance(SysTime::duration by) {
  std::lock_guard lock(mutex_);
  now_ += by;
}

void ManualClock::set_offset(std::chrono::seconds offset) {
  std::lock_guard lock(mutex_);
  offset_ = offset;
}

namespace {

// Member order matters: current is initialised from system, and keeping both lets a reset return
// the very same SystemClock object.
struct DefaultSlot {
  std::mutex mutex;
  std::shared_ptr<const Clock> system = std::make_shared<SystemClock>();
  std::shared_ptr<const Clock> current = system;
};

DefaultSlot& slot() {
  static DefaultSlot instance;
  return instance;
}

}  // namespace

std::shared_ptr<const Clock> default_clock() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  return s.current;
}

void set_default_clock(std::shared_ptr<const Clock> clock) {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  s.current = clock ? std::move(clock) : s.system;
}

// The old clock is captured before the new one goes in, so nested scopes must end in reverse order
// to restore properly.
ScopedDefaultClock::ScopedDefaultClock(std::shared_ptr<const Clock> clock)
    : previous_(default_clock()) {
  set_default_clock(std::move(clock));
}

ScopedDefaultClock::~ScopedDefaultClock() { set_default_clock(std::move(previous_)); }

}  // namespace vp::platform
