#pragma once
// One state of one application machine. Extensions register their trees under
// these keys, the actor turns each new state into one, and the diagnostics
// replies list them. A state name alone is ambiguous (app and ui_panel both
// have Main), so a key always carries its machine.
//
// Text form: machine id, ":" and state name (project_io:Opened).
// JSON form: {"fsm": tag, "state": state name}, written only, never read.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "workflow/app_machines/machine_types.hpp"

namespace vp::workflow {

class StateKey {
 public:
  // The alternatives in their fixed order: App, ProjectIo, UiPanel, Editor, AutoExport.
  using Value = std::variant<AppState, ProjectIoState, UiPanelState, EditorState, AutoExportState>;

  constexpr StateKey(AppState state) : value_(state) {}
  constexpr StateKey(ProjectIoState state) : value_(state) {}
  constexpr StateKey(UiPanelState state) : value_(state) {}
  constexpr StateKey(EditorState state) : value_(state) {}
  constexpr StateKey(AutoExportState state) : value_(state) {}

  const Value& value() const { return value_; }

  // "app", "project_io", "ui_panel", "editor", "auto_export".
  std::string_view machine_id() const;
  // "App", "ProjectIo", "UiPanel", "Editor", "AutoExport".
  std::string_view json_tag() const;
  std::string_view state() const;
  // project_io:Opened
  std::string text() const;

  // The carried state when the key belongs to the machine of type S.
  template <class S>
  std::optional<S> state_as() const {
    if (const S* s = std::get_if<S>(&value_)) return *s;
    return std::nullopt;
  }

  // Keys order by alternative, then by state value: a fixed order for lists.
  auto operator<=>(const StateKey&) const = default;
  bool operator==(const StateKey&) const = default;

 private:
  Value value_;
};

// The text form.
std::string to_string(const StateKey& key);

// Reads the text form. Errors: "Invalid state key format: " + text (no colon),
// "Unknown FSM ID: " + machine part, "Matching variant not found" (no such
// state of that machine). Everything after the first colon is the state part.
Result<StateKey> parse_state_key(std::string_view text);

// {"fsm":"ProjectIo","state":"Opened"}
nlohmann::ordered_json to_json_value(const StateKey& key);
// An array of such objects, in the order given.
nlohmann::ordered_json to_json_value(const std::vector<StateKey>& keys);
void to_json(nlohmann::ordered_json& out, const StateKey& key);
// The same object under the name the extension registry and the diagnostics
// records use.
inline nlohmann::ordered_json state_key_json(const StateKey& key) { return to_json_value(key); }

}  // namespace vp::workflow

template <>
struct std::hash<vp::workflow::StateKey> {
  std::size_t operator()(const vp::workflow::StateKey& key) const noexcept {
    const std::size_t state =
        std::visit([](auto s) { return static_cast<std::size_t>(s); }, key.value());
    return (key.value().index() << 8) | state;
  }
};
