#pragma once
// What the follow-up of a state change reaches besides the machines: the
// interface, the extension runner, the open project's path, the hooks and the
// wall clock. The set-up hook builds it once from the shared states; tests
// build it from recorders.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "workflow/event_emitter.hpp"
#include "workflow/workflow_log.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::workflow {

class ExtensionRunner;
class ExtensionHooks;

struct TransitionServices {
  // Where the state-change and project events go; empty sends nothing.
  AppHandle app;
  // Stops and starts the trees of the states; empty runs no trees.
  std::shared_ptr<ExtensionRunner> runner;
  // A copy of the open project's folder (the shell's ActiveProjectPath), read
  // under its own lock; empty or none means no project is open.
  std::function<std::optional<std::string>()> active_project_path;
  // Runs "on_exit" when project_io enters Closing; empty runs nothing.
  std::shared_ptr<const ExtensionHooks> hooks;
  // Stamps the state-change events; empty uses the process-wide wall clock.
  std::shared_ptr<const platform::Clock> clock;
  LogWriter log = process_log_writer();
};

// Proof that the caller holds the manager's transition lock
// (FsmManager::lock_transitions).
using TransitionLock = std::unique_lock<std::mutex>;

}  // namespace vp::workflow
