/*
 * Turns state keys into text and JSON, and text back into keys. The index of the variant selects
 * the machine id and the JSON tag, while the enum value it holds gives the state name. Parsing
 * goes the other way: the part before the first colon selects the enum type, and key_of looks up
 * the rest among that type's names.
 */
#include "workflow/app_machines/state_key.hpp"

#include <type_traits>

#include "workflow/app_machines/machine_ids.hpp"

namespace vp::workflow {
namespace {

// The caller fixes S from the machine part, which is why Main gives different keys under app and
// ui_panel.
template <class S>
Result<StateKey> key_of(std::string_view state_part) {
  if (auto state = parse_state(std::type_identity<S>{}, state_part)) return StateKey(*state);
  return fail("Matching variant not found");
}

}  // namespace

std::string_view StateKey::machine_id() const {
  // The cases follow the order of the alternatives in StateKey::Value. Reordering or adding one
  // means changing this switch, the one in json_tag and the comparisons in parse_state_key
  // together.
  switch (value_.index()) {
    case 0:
      return kAppFsmId;
    case 1:
      return kProjectIoFsmId;
    case 2:
      return kUiPanelFsmId;
    case 3:
      return kEditorFsmId;
    default:
      return kAutoExportFsmId;
  }
}

std::string_view StateKey::json_tag() const {
  switch (value_.index()) {
    case 0:
      return "App";
    case 1:
      return "ProjectIo";
    case 2:
      return "UiPanel";
    case 3:
      return "Editor";
    default:
      return "AutoExport";
  }
}

std::string_view StateKey::state() const {
  return std::visit([](auto s) { return vp::workflow::state_name(s); }, value_);
}

std::string StateKey::text() const {
  std::string out(machine_id());
  out += ':';
  out += state();
  return out;
}

std::string to_string(const StateKey& key) { return key.text(); }

Result<StateKey> parse_state_key(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    return fail("Invalid state key format: " + std::string(text));
  }
  const std::string_view machine = text.substr(0, colon);
  // With nothing after the colon, as in "app:", this is an empty view rather than an error, and
  // key_of then refuses it.
  const std::string_view state = text.substr(colon + 1);
  if (machine == kAppFsmId) return key_of<AppState>(state);
  if (machine == kProjectIoFsmId) return key_of<ProjectIoState>(state);
  if (machine == kUiPanelFsmId) return key_of<UiPanelState>(state);
  if (machine == kEditorFsmId) return key_of<EditorState>(state);
  if (machine == kAutoExportFsmId) return key_of<AutoExportState>(state);
  return fail("Unknown FSM ID: " + std::string(machine));
}

nlohmann::ordered_json to_json_value(const StateKey& key) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // ordered_json keeps insertion order, so "fsm" is written before "state".
  out["fsm"] = std::string(key.json_tag());
  out["state"] = std::string(key.state());
  return out;
}

nlohmann::ordered_json to_json_value(const std::vector<StateKey>& keys) {
  // Starting from an explicit array makes an empty list come out as [] instead of null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& key : keys) out.push_back(to_json_value(key));
  return out;
}

void to_json(nlohmann::ordered_json& out, const StateKey& key) { out = to_json_value(key); }

}  // namespace vp::workflow
