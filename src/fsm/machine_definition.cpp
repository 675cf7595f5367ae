/*
 * Turns a machine's description into JSON whose keys keep their insertion order, so the order of
 * the assignments is the order in the output; the to_json hooks delegate to the to_json_value
 * builders.
 */
#include "fsm/machine_definition.hpp"

namespace vp::fsm {

nlohmann::ordered_json to_json_value(const TransitionInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["from"] = info.from;
  out["event"] = info.event;
  out["to"] = info.to;
  return out;
}

nlohmann::ordered_json to_json_value(const FsmDefinition& definition) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = definition.id;
  out["initial"] = definition.initial;
  // Starts as an explicit array because a default JSON value that never gets a push_back would be
  // written as null, not [].
  nlohmann::ordered_json states = nlohmann::ordered_json::array();
  for (const auto& state : definition.states) states.push_back(state);
  out["states"] = std::move(states);
  nlohmann::ordered_json transitions = nlohmann::ordered_json::array();
  for (const auto& info : definition.transitions) transitions.push_back(to_json_value(info));
  out["transitions"] = std::move(transitions);
  return out;
}

void to_json(nlohmann::ordered_json& out, const TransitionInfo& info) { out = to_json_value(info); }

void to_json(nlohmann::ordered_json& out, const FsmDefinition& definition) {
  out = to_json_value(definition);
}

}  // namespace vp::fsm
