#pragma once
// Sets the TZ variable for the life of the object and puts the old value back
// (for tests of what local time does; TZ is process-wide, so such tests must
// not run beside others that read local time).

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vp::testing {

class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace vp::testing
