#pragma once
// Named moments of the workflow at which background work for the open project
// starts: "on_save" after a node save rewrote its file, "on_exit" when
// project_io enters Closing. Subsystems join a hook with a handler; running the
// hook hands every handler the same copied facts of the open project.
//
// A handler runs on the caller's thread (a save command, the machine actor) and
// must return at once: it copies what else it needs and starts its own
// detached work, so that neither the save nor the actor waits for it.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workflow/workflow_log.hpp"

namespace vp::workflow {

inline constexpr std::string_view kOnSaveHook = "on_save";
inline constexpr std::string_view kOnExitHook = "on_exit";

// What a handler is told. Copied when the hook runs: a project closed later does
// not change what the started work uses.
struct HookContext {
  std::string hook;  // also the trigger name of the automatic export
  std::string project_path;
  std::optional<std::string> active_bind_id;
};

using HookHandler = std::function<void(const HookContext&)>;

// Where the hooks read the open project from (the shell's shared states). Each
// reader takes its own lock briefly and returns a copy.
struct HookSources {
  std::function<std::optional<std::string>()> active_project_path;
  std::function<std::optional<std::string>()> active_bind_id;
};

// Reads the open project's folder from a source such as
// HookSources::active_project_path. None when there is no source, when it
// reports none, and when it reports an empty path: an empty path names no
// folder, so no project is open.
std::optional<std::string> open_project_path(
    const std::function<std::optional<std::string>()>& source);

class ExtensionHooks {
 public:
  explicit ExtensionHooks(HookSources sources, LogWriter log = process_log_writer());

  // Adds the handler to the hook; the handlers of a hook run in the order they
  // joined. The participant name only appears in the log when a handler fails.
  void join(std::string_view hook, std::string participant, HookHandler handler);

  // With no project open nothing runs and nothing is logged. Otherwise every
  // handler of the hook runs, in joining order; one that throws is logged and
  // the rest still run. Unknown hook names run nothing.
  void run(std::string_view hook) const;

  // The participants of the hook in joining order.
  [[nodiscard]] std::vector<std::string> participants(std::string_view hook) const;

 private:
  struct Entry {
    std::string hook;
    std::string participant;
    HookHandler handler;
  };

  HookSources sources_;
  LogWriter log_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

void run_extension_hook(const ExtensionHooks& hooks, std::string_view hook);

}  // namespace vp::workflow
