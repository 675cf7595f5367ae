#pragma once
// Extensions attach behaviour trees to machine states. Each names the states it
// cares about and gives, for each, a logic factory that builds a fresh tree
// whenever the state is entered. The registry gathers all of them once at
// start-up and is read-only afterwards.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "workflow/app_machines/state_key.hpp"
#include "workflow/bt_core.hpp"
#include "workflow/event_emitter.hpp"

namespace vp::workflow {

// Builds a new, unstarted tree on every call; may run on any thread, at the
// same time as other calls, and keeps no per-call state.
using LogicFactory = std::function<BtNodePtr(const AppHandle&)>;

struct ExtensionInfo {
  std::string id;
  std::string display_name;
  std::vector<StateKey> registered_states;
};

// {"id","display_name","registered_states":[{"fsm","state"}...]}
nlohmann::ordered_json extension_info_json(const ExtensionInfo& info);

class ExtensionRegistry;

class Extension {
 public:
  virtual ~Extension() = default;

  // A stable snake_case identifier.
  [[nodiscard]] virtual std::string id() const = 0;
  // The display name: the extension type's own name.
  [[nodiscard]] virtual std::string name() const = 0;
  // In the extension's own fixed order.
  [[nodiscard]] virtual std::vector<StateKey> registered_states() const = 0;
  // Inserts the extension's logic factories into the registry being built.
  virtual void register_logic(ExtensionRegistry& registry, const AppHandle& app) const = 0;

  [[nodiscard]] ExtensionInfo info() const;
};

class ExtensionRegistry {
 public:
  // An empty registry: no descriptions, no factories.
  ExtensionRegistry() = default;

  // For each extension in list order: its description is appended, then its
  // factories are registered. The list may be released afterwards.
  static std::shared_ptr<const ExtensionRegistry> build(
      const std::vector<std::shared_ptr<const Extension>>& extensions, const AppHandle& app);

  // Inserts the factory for the key. A factory already registered under the
  // key is replaced (the last extension in list order wins) and keeps its
  // place in the registration order.
  void register_logic(const StateKey& key, LogicFactory factory);

  // The factory for the key, or none.
  [[nodiscard]] std::optional<LogicFactory> find(const StateKey& key) const;

  // One description per extension, in list order.
  [[nodiscard]] const std::vector<ExtensionInfo>& extensions() const noexcept { return infos_; }

  // Every (key, factory) pair in the order of first registration.
  [[nodiscard]] const std::vector<std::pair<StateKey, LogicFactory>>& logics() const noexcept {
    return logics_;
  }

 private:
  std::vector<ExtensionInfo> infos_;
  std::vector<std::pair<StateKey, LogicFactory>> logics_;
};

}  // namespace vp::workflow
