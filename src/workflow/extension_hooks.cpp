/*
 * Keeps one list of handlers for all hooks and runs those whose hook name matches. A run first
 * reads the open project through the sources, then copies the matching entries under the mutex,
 * and finally calls them one after another with the same context. The mutex guards only the entry
 * list; the sources and the log writer are set at construction and not changed here.
 */
#include "workflow/extension_hooks.hpp"

#include <exception>
#include <utility>

#include <fmt/format.h>

namespace vp::workflow {

std::optional<std::string> open_project_path(
    const std::function<std::optional<std::string>()>& source) {
  if (!source) {
    return std::nullopt;
  }
  // The source is called once, so the emptiness check and the returned value concern the same
  // reading.
  std::optional<std::string> path = source();
  if (path && path->empty()) {
    return std::nullopt;
  }
  return path;
}

ExtensionHooks::ExtensionHooks(HookSources sources, LogWriter log)
    : sources_(std::move(sources)), log_(std::move(log)) {}

void ExtensionHooks::join(std::string_view hook, std::string participant, HookHandler handler) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{std::string(hook), std::move(participant), std::move(handler)});
}

void ExtensionHooks::run(std::string_view hook) const {
  std::optional<std::string> path = open_project_path(sources_.active_project_path);
  if (!path) {
    return;
  }
  HookContext context{std::string(hook), std::move(*path), std::nullopt};
  // The bind source is optional: without it the handlers still run and see no active bind.
  if (sources_.active_bind_id) {
    context.active_bind_id = sources_.active_bind_id();
  }

  // Handlers run outside the lock, so one may join further handlers (or a
  // slow one may run) without blocking other hooks.
  std::vector<Entry> selected;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry.hook == hook) {
        // Copies the whole entry, since a join during the run may reallocate entries_ and would
        // invalidate references into it.
        selected.push_back(entry);
      }
    }
  }
  for (const auto& entry : selected) {
    try {
      entry.handler(context);
    } catch (const std::exception& error) {
      if (log_) {
        log_(logging::LogLevel::Error, logging::LogCode::AppSystemStatus,
             fmt::format("[ExtensionHooks] Handler {} of hook {} failed: {}", entry.participant,
                         hook, error.what()));
      }
    } catch (...) {
      // A thrown value that is not a std::exception has no what(), so the message ends without a
      // reason.
      if (log_) {
        log_(logging::LogLevel::Error, logging::LogCode::AppSystemStatus,
             fmt::format("[ExtensionHooks] Handler {} of hook {} failed", entry.participant, hook));
      }
    }
  }
}

std::vector<std::string> ExtensionHooks::participants(std::string_view hook) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& entry : entries_) {
    if (entry.hook == hook) {
      out.push_back(entry.participant);
    }
  }
  return out;
}

void run_extension_hook(const ExtensionHooks& hooks, std::string_view hook) { hooks.run(hook); }

}  // namespace vp::workflow
