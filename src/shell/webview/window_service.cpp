/*
 * Answers the page's window commands over a WindowBackend and implements that backend as records
 * in memory. The register functions install one handler per service; a handler settles which
 * window is meant, then does its work on the windows inside with_windows and carries the answer
 * out in a local variable. MemoryWindows guards its map, event handler and address function with
 * one recursive mutex, which with_windows holds while the operations it runs lock it again. The
 * webview service lets options through to open_window only after debugger_window_config has
 * checked them.
 */
#include "shell/webview/window_service.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/window_labels.hpp"
#include "shell/webview/builtin_services.hpp"

namespace vp::shell::webview {

namespace {
constexpr std::string_view kDebuggerPage = "index.html?window=fsm-debugger";
}  // namespace

MemoryWindows::MemoryWindows(const AppConfig& config) {
  for (const WindowConfig& w : config.windows) {
    // A window configured with create off gets no record, so commands that name it are answered as
    // for an unknown window.
    if (!w.create) continue;
    Record r;
    r.title = w.title;
    r.geometry.width = static_cast<int>(w.width);
    r.geometry.height = static_cast<int>(w.height);
    r.geometry.decorations = w.decorations;
    r.geometry.visible = w.visible;
    r.min_width = static_cast<int>(w.min_width);
    r.min_height = static_cast<int>(w.min_height);
    // emplace leaves an existing entry alone: of two configured windows with one label, the first
    // stays.
    windows_.emplace(w.label, std::move(r));
  }
}

void MemoryWindows::set_window_event_handler(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void MemoryWindows::request_close(std::string_view label) {
  // The handler is copied out under the lock and called after this scope has released it, so that
  // it can call back into this object or replace itself while it runs.
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return;
    handler = handler_;
  }
  // True from the handler ends the request here and the window stays. With no handler, or on
  // false, destroy removes the record and sends the Destroyed event.
  if (handler && handler({std::string(label), WindowEventKind::CloseRequested})) return;
  destroy(label);
}

// Returns a copy taken under the lock, so the caller can read it after the lock is gone; title,
// geometry and has_window build on this.
std::optional<MemoryWindows::Record> MemoryWindows::record(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

// Holds the mutex for the whole of fn, so several operations in it act as one step to other
// threads. fn calls methods that lock the same mutex on the same thread, which is why it must be
// recursive.
void MemoryWindows::with_windows(const std::function<void()>& fn) {
  std::lock_guard lock(mutex_);
  fn();
}

bool MemoryWindows::has_window(std::string_view label) const { return record(label).has_value(); }

void MemoryWindows::show(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.geometry.visible = true;
}

void MemoryWindows::set_title(std::string_view label, std::string_view title) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.title = title;
}

std::string MemoryWindows::title(std::string_view label) const {
  const auto r = record(label);
  return r ? r->title : std::string();
}

void MemoryWindows::set_min_size(std::string_view label, int width, int height) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    Record& r = it->second;
    r.min_width = width;
    r.min_height = height;
    // A new minimum can grow the window but never shrinks it: 1280 × 720 with a minimum of 1400 ×
    // 600 becomes 1400 × 720.
    r.geometry.width = std::max(r.geometry.width, width);
    r.geometry.height = std::max(r.geometry.height, height);
  }
}

WindowGeometry MemoryWindows::geometry(std::string_view label) const {
  const auto r = record(label);
  return r ? r->geometry : WindowGeometry{};
}

void MemoryWindows::apply_geometry(std::string_view label, const WindowGeometry& g) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) {
    Record& r = it->second;
    // Visibility is carried over from the record, because a geometry loaded from the state file
    // has it false and would hide a window already shown.
    const bool visible = r.geometry.visible;
    r.geometry = g;
    // The minimum wins over the given size: a width of 700 against a minimum of 800 gives 800.
    r.geometry.width = std::max(g.width, r.min_width);
    r.geometry.height = std::max(g.height, r.min_height);
    r.geometry.visible = visible;
  }
}

void MemoryWindows::maximize(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.geometry.maximized = on;
}

void MemoryWindows::destroy(std::string_view label) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    // An unknown label ends here without an event, so destroying a window twice reports it once.
    if (it == windows_.end()) return;
    windows_.erase(it);
    handler = handler_;
  }
  // The record is already gone when the handler hears of it, and its return value is ignored: this
  // event can't be prevented.
  if (handler) handler({std::string(label), WindowEventKind::Destroyed});
}

double MemoryWindows::scale_factor(std::string_view) const { return 1.0; }

Result<Json> MemoryWindows::open_window(const WindowConfig& config) {
  std::lock_guard lock(mutex_);
  if (windows_.contains(config.label)) {
    return fail(fmt::format("A window `{}` is open already", config.label));
  }
  Record r;
  r.title = config.title;
  r.geometry.width = static_cast<int>(config.width);
  r.geometry.height = static_cast<int>(config.height);
  r.geometry.decorations = config.decorations;
  // Shown at once, whatever the config's own visible flag says.
  r.geometry.visible = true;
  windows_.emplace(config.label, std::move(r));
  if (!address_) return Json();
  return Json{{"open", address_(config)}};
}

void MemoryWindows::set_window_address(std::function<std::string(const WindowConfig&)> address) {
  std::lock_guard lock(mutex_);
  address_ = std::move(address);
}

namespace {

// The window a call is about: the "label" argument if it is a string, otherwise the window the
// call came from. A label of another type counts as not given.
std::string target_label(const ServiceCall& call) {
  if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string()) {
    return call.args["label"].get<std::string>();
  }
  return call.context.window_label;
}

// Runs one command and must be called inside with_windows. The window is looked up before the
// command, so an unknown command on an unknown window gets the error about the window.
Result<Json> window_command(const ServiceCall& call, WindowBackend& backend,
                            const std::string& label) {
  if (!backend.has_window(label)) return fail(fmt::format("There is no window `{}`", label));
  const std::string_view c = call.command;
  if (c == "show") {
    backend.show(label);
    return Json();
  }
  if (c == "set_title") {
    auto title = string_arg(call, "title");
    if (!title) return fail(title.error());
    backend.set_title(label, *title);
    return Json();
  }
  if (c == "title") return Json(backend.title(label));
  if (c == "set_min_size") {
    const Json& a = call.args;
    // The order of the tests matters: each value is looked up only after its key is found, and
    // converted only after it proved to be an integer. Zero is accepted, a negative side is not.
    if (!a.is_object() || !a.contains("width") || !a["width"].is_number_integer() ||
        !a.contains("height") || !a["height"].is_number_integer() || a["width"].get<int>() < 0 ||
        a["height"].get<int>() < 0) {
      return fail("invalid args for command `set_min_size`: expected a width and a height");
    }
    backend.set_min_size(label, a["width"].get<int>(), a["height"].get<int>());
    return Json();
  }
  if (c == "maximize" || c == "unmaximize") {
    backend.maximize(label, c == "maximize");
    return Json();
  }
  if (c == "destroy") {
    backend.destroy(label);
    return Json();
  }
  if (c == "scale_factor") return Json(backend.scale_factor(label));
  // The remaining commands only read and share this one snapshot. Inner and outer size give the
  // same answer, as do the two positions, since the geometry holds one rectangle.
  const WindowGeometry g = backend.geometry(label);
  if (c == "is_visible") return Json(g.visible);
  if (c == "is_maximized") return Json(g.maximized);
  if (c == "is_fullscreen") return Json(g.fullscreen);
  if (c == "is_decorated") return Json(g.decorations);
  if (c == "inner_size" || c == "outer_size") return Json{{"width", g.width}, {"height", g.height}};
  if (c == "inner_position" || c == "outer_position") return Json{{"x", g.x}, {"y", g.y}};
  return fail(fmt::format("Command {} is not available in this shell", call.command));
}

}  // namespace

void register_window_service(WebShell& shell, WindowBackend& backend) {
  // The backend is captured by reference, so it must outlive the registered service.
  shell.register_service("window", [&backend](const ServiceCall& call) -> Result<Json> {
    const std::string label = target_label(call);
    Result<Json> out = Json();
    // The function given to with_windows returns nothing, so the result leaves through out; that
    // works because with_windows returns only after the function has run.
    backend.with_windows([&] { out = window_command(call, backend, label); });
    return out;
  });
}

// Checks the object, label, page and then title and size, and the first failure decides the error.
// The config is filled from checked values only; keys not asked for here are ignored.
Result<WindowConfig> debugger_window_config(const Json& options) {
  const auto refused = [](std::string_view why) {
    return fail(fmt::format("Only the debugger window can be opened: {}", why));
  };
  if (!options.is_object()) return refused("the options are not an object");
  const auto text = [&](const char* key) -> std::optional<std::string> {
    if (!options.contains(key) || !options[key].is_string()) return std::nullopt;
    return options[key].get<std::string>();
  };
  const auto size = [&](const char* key) -> std::optional<double> {
    if (!options.contains(key) || !options[key].is_number()) return std::nullopt;
    const double value = options[key].get<double>();
    // Written as a negated range so that a NaN, which fails every comparison, is refused too.
    if (!(value >= 200 && value <= 10000)) return std::nullopt;
    return value;
  };
  const auto flag = [&](const char* key, bool fallback) {
    // A missing flag or one of the wrong type takes the fallback; unlike a bad size, it doesn't
    // refuse the window.
    return options.contains(key) && options[key].is_boolean() ? options[key].get<bool>() : fallback;
  };
  WindowConfig config;
  const auto label = text("label");
  const std::string_view prefix = kDebuggerWindowPrefix;
  // One to 20 digits must follow the prefix. The length tests come first, so that the iterator
  // moved past the prefix stays within the label.
  if (!label || label->size() <= prefix.size() || label->size() > prefix.size() + 20 ||
      !label->starts_with(prefix) ||
      !std::all_of(label->begin() + static_cast<std::ptrdiff_t>(prefix.size()), label->end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return refused("its label is \"fsm-debug-\" and the time it opens");
  }
  const auto url = text("url");
  // The whole string must match, with or without a leading slash, so an added parameter is
  // refused.
  if (!url || (*url != kDebuggerPage && *url != "/" + std::string(kDebuggerPage))) {
    return refused(fmt::format("its page is \"{}\"", kDebuggerPage));
  }
  const auto title = text("title");
  const auto width = size("width");
  const auto height = size("height");
  if (!title || !width || !height) return refused("it needs a title, a width and a height");
  config.label = *label;
  // The constant rather than the page's text, so both accepted spellings give the same address.
  config.url = kDebuggerPage;
  config.title = *title;
  config.width = *width;
  config.height = *height;
  config.resizable = flag("resizable", true);
  config.decorations = flag("decorations", true);
  config.visible = true;
  return config;
}

void register_webview_service(WebShell& shell, WindowBackend& backend) {
  shell.register_service("webview", [&backend](const ServiceCall& call) -> Result<Json> {
    if (call.command != "create_webview_window") {
      return fail(fmt::format("Command {} is not available in this shell", call.command));
    }
    const Json& args = call.args;
    // Missing options become a null value, which debugger_window_config refuses as not an object.
    auto config = debugger_window_config(
        args.is_object() && args.contains("options") ? args["options"] : Json());
    if (!config) return fail(config.error());
    Result<Json> out = Json();
    // The lookup and the opening share one with_windows call, so no other call can take the label
    // between them.
    backend.with_windows([&] {
      out = backend.has_window(config->label)
                ? Result<Json>(fail(fmt::format("A window `{}` is open already", config->label)))
                : backend.open_window(*config);
    });
    return out;
  });
}

void register_window_state_service(WebShell& shell, WindowBackend& backend,
                                   std::filesystem::path file) {
  // The path is captured by value because the handler is kept after this function has returned.
  shell.register_service("window-state", [&backend, file](const ServiceCall& call) -> Result<Json> {
    // Needs no window, so it is answered before the label is looked at.
    if (call.command == "filename") return Json(std::string(kWindowStateFile));
    const std::string label = target_label(call);
    Result<Json> out = Json();
    backend.with_windows([&] {
      if (!backend.has_window(label)) {
        out = fail(fmt::format("There is no window `{}`", label));
      } else if (call.command == "restore_state") {
        // A damaged or missing file leaves the configured size.
        if (auto states = load_window_states(file); states && states->contains(label)) {
          backend.apply_geometry(label, states->at(label));
        }
        // Comes after apply_geometry, which leaves visibility alone, so a hidden window gets its
        // place and size before it appears. It also runs when there was no state to apply.
        backend.show(label);
      } else if (call.command == "save_window_state") {
        if (auto saved = save_window_state(file, label, backend.geometry(label)); !saved) {
          out = fail(saved.error());
        }
      } else {
        out = fail(fmt::format("Command {} not found in the window-state service", call.command));
      }
    });
    return out;
  });
}

}  // namespace vp::shell::webview
