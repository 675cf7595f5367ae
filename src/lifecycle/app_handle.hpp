#pragma once
// What the shell's logic needs of the running application: events both ways,
// the exit and restart requests, and the web views' stored data. The window
// shell implements it; tests record what is asked of it. It is also the
// workflow's application handle, so one object serves both.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "workflow/event_emitter.hpp"

namespace vp::lifecycle {

using PageEventListener = std::function<void(const Json& payload)>;

class AppHandle : public workflow::EventEmitter {
 public:
  // emit (from EventEmitter) sends to every window.

  // Calls `listener` for each event of that name from the interface, on any
  // thread, until the id is given to unlisten; unlisten drops the listener.
  virtual std::uint64_t listen(std::string event, PageEventListener listener) = 0;
  virtual void unlisten(std::uint64_t id) = 0;

  // Raises the window shell's exit request with the code. It reaches the
  // run-event handler like any other exit request; the process ends only when
  // that lets it pass.
  virtual void request_exit(int code) = 0;
  // Marks the application for a restart once the process has ended, then
  // raises an exit request.
  virtual void request_restart() = 0;
  // Clears the cookies, caches and web storage of every window's web view; a
  // window that fails is passed over.
  virtual void clear_browsing_data() = 0;
};

}  // namespace vp::lifecycle
