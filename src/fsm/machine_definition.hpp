#pragma once
// The metadata-only description of one machine, for the interface to draw it.
// Written to JSON, never read back.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vp::fsm {

// Module path and documentation text the type exporter gives these records.
inline constexpr std::string_view kDefinitionModulePath = "virako_fsm";
// Doc comments keep the blank that follows the comment marker.
inline constexpr std::string_view kFsmDefinitionDoc =
    " A simplified definition for serialization (metadata only)";

struct TransitionInfo {
  std::string from;
  std::string event;  // CamelCase name, never the wire name
  std::string to;

  bool operator==(const TransitionInfo&) const = default;
};

struct FsmDefinition {
  std::string id;
  std::string initial;
  std::vector<std::string> states;
  std::vector<TransitionInfo> transitions;

  bool operator==(const FsmDefinition&) const = default;
};

// {"from","event","to"} in this order.
nlohmann::ordered_json to_json_value(const TransitionInfo& info);
// {"id","initial","states","transitions"} in this order; empty lists as [].
nlohmann::ordered_json to_json_value(const FsmDefinition& definition);

// Hooks for nlohmann's conversions (`ordered_json j = definition;`).
void to_json(nlohmann::ordered_json& out, const TransitionInfo& info);
void to_json(nlohmann::ordered_json& out, const FsmDefinition& definition);

}  // namespace vp::fsm
