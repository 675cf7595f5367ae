/*
 * Collects extension descriptions and logic factories in two vectors, both kept in insertion
 * order. build lets each extension register itself through register_logic, then returns the
 * registry as a pointer to const, so holders can only look things up. Keys are found by linear
 * search, which preserves the registration order.
 */
#include "workflow/extension_registry.hpp"

#include <algorithm>

namespace vp::workflow {

nlohmann::ordered_json extension_info_json(const ExtensionInfo& info) {
  auto states = nlohmann::ordered_json::array();
  for (const auto& key : info.registered_states) {
    states.push_back(state_key_json(key));
  }
  return nlohmann::ordered_json{{"id", info.id},
                                {"display_name", info.display_name},
                                {"registered_states", std::move(states)}};
}

ExtensionInfo Extension::info() const { return ExtensionInfo{id(), name(), registered_states()}; }

std::shared_ptr<const ExtensionRegistry> ExtensionRegistry::build(
    const std::vector<std::shared_ptr<const Extension>>& extensions, const AppHandle& app) {
  auto registry = std::make_shared<ExtensionRegistry>();
  for (const auto& extension : extensions) {
    // Null entries are skipped and leave no description, so positions in extensions() can differ
    // from those in the given list.
    if (!extension) {
      continue;
    }
    registry->infos_.push_back(extension->info());
    extension->register_logic(*registry, app);
  }
  return registry;
}

void ExtensionRegistry::register_logic(const StateKey& key, LogicFactory factory) {
  auto it = std::find_if(logics_.begin(), logics_.end(),
                         [&key](const auto& entry) { return entry.first == key; });
  if (it != logics_.end()) {
    it->second = std::move(factory);
  } else {
    logics_.emplace_back(key, std::move(factory));
  }
}

std::optional<LogicFactory> ExtensionRegistry::find(const StateKey& key) const {
  auto it = std::find_if(logics_.begin(), logics_.end(),
                         [&key](const auto& entry) { return entry.first == key; });
  // A key registered with an empty factory counts as none, so a returned factory can be called
  // without a further check. The pair itself still appears in logics().
  if (it == logics_.end() || !it->second) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace vp::workflow
