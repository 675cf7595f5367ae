/*
 * Checks how extensions are gathered into a registry, how a contested state is settled, and how
 * factories and descriptions come out. LeafExtension supplies the data: each of its factories
 * builds a single leaf whose name combines the extension's name and the state. Building a tree and
 * reading its root name therefore tells which extension's factory the registry kept.
 */
#include "workflow/extension_registry.hpp"

#include <gtest/gtest.h>

#include "workflow/blackboard.hpp"
#include "workflow/parallel_node.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using testing::ScriptedNode;

// Unwraps the parsed key directly, so the tests must pass text that parse_state_key accepts, in
// the form "machine:State".
StateKey registry_key(std::string_view text) { return parse_state_key(text).value(); }

// An extension whose factories build a one-leaf tree named after the extension.
class LeafExtension final : public Extension {
 public:
  LeafExtension(std::string id, std::string name, std::vector<std::string> states)
      : id_(std::move(id)), name_(std::move(name)), states_(std::move(states)) {}

  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  std::vector<StateKey> registered_states() const override {
    std::vector<StateKey> out;
    for (const auto& text : states_) out.push_back(registry_key(text));
    return out;
  }
  void register_logic(ExtensionRegistry& registry, const AppHandle&) const override {
    for (const auto& text : states_) {
      // The name is composed before the lambda and captured by value. The factory thus needs
      // nothing from the extension and works after the extension is destroyed.
      const std::string leaf = name_ + "@" + text;
      registry.register_logic(registry_key(text), [leaf](const AppHandle&) -> BtNodePtr {
        return std::make_unique<ScriptedNode>(leaf, std::vector{NodeStatus::Running});
      });
    }
  }

 private:
  std::string id_, name_;
  std::vector<std::string> states_;
};

std::string tree_name(const ExtensionRegistry& registry, std::string_view text) {
  auto factory = registry.find(registry_key(text));
  return factory ? (*factory)(nullptr)->name() : std::string("<none>");
}

TEST(ExtensionRegistryTest, DescriptionsFollowListOrderAndTheLastExtensionWinsAContestedState) {
  std::vector<std::shared_ptr<const Extension>> list = {
      std::make_shared<LeafExtension>("first", "FirstExtension",
                                      std::vector<std::string>{"project_io:Opened", "editor:Text"}),
      std::make_shared<LeafExtension>("second", "SecondExtension",
                                      std::vector<std::string>{"editor:Text", "ui_panel:Activity"}),
  };
  auto registry = ExtensionRegistry::build(list, nullptr);
  // Drops the last references to both extensions, so every later check runs on the registry's own
  // copies.
  list.clear();  // the registry keeps what it needs

  ASSERT_EQ(registry->extensions().size(), 2U);
  EXPECT_EQ(registry->extensions()[0].id, "first");
  EXPECT_EQ(registry->extensions()[1].display_name, "SecondExtension");
  // Both still name the contested state.
  EXPECT_EQ(to_string(registry->extensions()[0].registered_states[1]), "editor:Text");
  EXPECT_EQ(to_string(registry->extensions()[1].registered_states[0]), "editor:Text");

  // Both extensions registered this state and the second came later, so its factory replaced the
  // first one's.
  EXPECT_EQ(tree_name(*registry, "editor:Text"), "SecondExtension@editor:Text");
  EXPECT_EQ(tree_name(*registry, "project_io:Opened"), "FirstExtension@project_io:Opened");
  EXPECT_EQ(tree_name(*registry, "app:Main"), "<none>");

  // Pairs in order of first registration; the replaced one keeps its place.
  std::vector<std::string> keys;
  for (const auto& [state, factory] : registry->logics()) keys.push_back(to_string(state));
  // Four registrations give three keys: "editor:Text" stays in second place, where the first
  // extension put it, although its factory now comes from the second.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"project_io:Opened", "editor:Text", "ui_panel:Activity"}));
}

TEST(ExtensionRegistryTest, EmptyListGivesNoDescriptionsAndNoFactories) {
  auto registry = ExtensionRegistry::build({}, nullptr);
  EXPECT_TRUE(registry->extensions().empty());
  EXPECT_TRUE(registry->logics().empty());
  EXPECT_FALSE(registry->find(registry_key("editor:Text")).has_value());
}

TEST(ExtensionRegistryTest, EveryFactoryCallBuildsAnIndependentTree) {
  ExtensionRegistry registry;
  registry.register_logic(registry_key("editor:Text"), [](const AppHandle&) -> BtNodePtr {
    // The children are created inside the factory because nodes are uniquely owned: the vector is
    // moved into the parent, so every call needs a new one.
    std::vector<BtNodePtr> children;
    children.push_back(std::make_unique<ScriptedNode>("a", std::vector{NodeStatus::Running}));
    return std::make_unique<ParallelNode>("editor_text_save_behaviors", std::move(children));
  });
  auto factory = registry.find(registry_key("editor:Text"));
  ASSERT_TRUE(factory.has_value());
  auto one = (*factory)(nullptr);
  auto two = (*factory)(nullptr);
  BtContext ctx{{}, std::make_shared<Blackboard>(), std::make_shared<const TreeContext>()};
  // Only the first tree is ticked. The second must remain Idle at its root and at its child, which
  // would fail if the two shared any node.
  EXPECT_EQ(one->tick(ctx), NodeStatus::Running);
  EXPECT_EQ(one->snapshot().status, NodeStatus::Running);
  EXPECT_EQ(two->snapshot().status, NodeStatus::Idle);
  EXPECT_EQ(two->snapshot().children.at(0).status, NodeStatus::Idle);
}

TEST(ExtensionRegistryTest, InfoJsonListsStateKeysAsObjects) {
  LeafExtension extension("writing_rhythm", "WritingRhythmExtension",
                          {"project_io:Opened", "ui_panel:Activity"});
  // Compares the dumped text, so the member order counts too. The machine is written "ProjectIo"
  // here although the key was parsed from "project_io".
  EXPECT_EQ(extension_info_json(extension.info()).dump(),
            R"({"id":"writing_rhythm","display_name":"WritingRhythmExtension",)"
            R"("registered_states":[{"fsm":"ProjectIo","state":"Opened"},)"
            R"({"fsm":"UiPanel","state":"Activity"}]})");
}

}  // namespace
}  // namespace vp::workflow
