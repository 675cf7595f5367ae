/*
 * Holds the descriptions from `collect_command_signatures` against the JSON the core really writes
 * and reads. Each test builds its own `Described`, whose collection is filled while the signatures
 * are made, and then looks types up by plain name. The first tests pin the set of registered types
 * and the shape of the signatures; the last walks sample replies next to their descriptions with
 * `expect_keys` and feeds a declared log entry back through the core's reader.
 */
#include "commands/types/described_types.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "logging/app_log_entry.hpp"
#include "logging/log_commands.hpp"
#include "workflow/app_machines/machine_types.hpp"
#include "workflow/app_machines/state_key.hpp"
#include "workflow/diagnostics_records.hpp"

namespace vp::commands::types {
namespace {

using vp::Json;

// The loop runs to the end instead of stopping at the first match, so two types with the same
// plain name under different keys fail the test. Builtin types are skipped, since one of them
// could share a name. The result is null when nothing matches and otherwise points at an entry of
// `c`, so the collection has to outlive it.
const NamedType* by_name(const TypeCollection& c, std::string_view name) {
  const NamedType* found = nullptr;
  for (const auto& [key, t] : c.entries()) {
    if (t.name == name && t.module_path != "builtin") {
      EXPECT_EQ(found, nullptr) << name << " is registered twice";
      found = &t;
    }
  }
  return found;
}

// The member order matters: members are initialized in the order they are declared, and the
// initializer of `signatures` passes `types` to be filled. With the two swapped, the function
// would write into a collection that is not yet constructed.
struct Described {
  TypeCollection types;
  std::vector<CommandSignature> signatures = collect_command_signatures(types);
};

TEST(TypeDescriptions, EveryNamedTypeOnceAtItsFirstReference) {
  Described d;
  std::vector<std::string> names;
  for (const auto& [key, t] : d.types.entries()) {
    if (t.module_path != "builtin") names.push_back(t.name);
  }
  // Pins the order of iteration as well as the content: the first entry outside the builtin module
  // has to be this one.
  EXPECT_EQ(names.front(), "AppLogEntry");
  for (const char* name : {"AchievementsSummary",
                           "SearchResult",
                           "SearchFragment",
                           "AppLogEntry",
                           "LogInfo",
                           "FlowLogEntry",
                           "RuntimeSnapshot",
                           "FsmStateInfo",
                           "SystemDefinition",
                           "FsmSystemInfo",
                           "ExtensionLogicInfo",
                           "ExtensionInfo",
                           "ExtensionRunnerSnapshot",
                           "ActiveTreeSnapshot",
                           "NodeSnapshot",
                           "AppState",
                           "ProjectIoState",
                           "UiPanelState",
                           "EditorState",
                           "AutoExportState",
                           "StateKey",
                           "NodeStatus",
                           "LogLevel",
                           "LogCode",
                           "FsmDefinition",
                           "TransitionInfo"}) {
    EXPECT_NE(by_name(d.types, name), nullptr) << name;
  }
  // The loop above shows that the 26 listed names are present; the count shows that no further
  // type outside the builtin module has slipped in. A new named type needs both a line in the list
  // and a new number here.
  EXPECT_EQ(names.size(), 26u);
  const NamedType* node = by_name(d.types, "NodeSnapshot");
  ASSERT_NE(node, nullptr);
  // Field 2 is the list of children, whose element is the node type itself. The binding must be a
  // reference by path, because a type that contains itself cannot be written out in place.
  EXPECT_EQ(node->definition.fields.at(2).type.bindings.at(0).path,
            "vp::behavior_tree::core::NodeSnapshot");
  EXPECT_EQ(node->doc, " ZevUzudaridav に配信するノードの状態スナップショット");
  // A second run builds the same collection.
  Described again;
  EXPECT_EQ(again.types.entries(), d.types.entries());
}

TEST(TypeDescriptions, SignaturesLeaveOutStatesAndOnlyPageCountIsSynchronous) {
  Described d;
  ASSERT_EQ(d.signatures.size(), 10u);
  for (const auto& s : d.signatures) {
    SCOPED_TRACE(s.name);
    const bool sync = s.name == "calculate_pages";
    EXPECT_EQ(s.asynchronous, !sync);
    // `calculate_pages` answers its value directly, while the other nine wrap theirs in the
    // builtin result type, so the two flags must be opposite for each signature.
    EXPECT_EQ(s.result.path == "builtin::Result", !sync);
    if (!sync) {
      // A signature holds just a reference to its result; the fields are in the collection, under
      // the key that `key_of` derives from that reference.
      const NamedType* result = d.types.find(TypeCollection::key_of(s.result));
      ASSERT_NE(result, nullptr);
      ASSERT_EQ(result->definition.fields.size(), 2u);
      EXPECT_EQ(result->definition.fields[0].name, "ok");
      EXPECT_EQ(result->definition.fields[1].name, "err");
    }
  }
  // These indices rest on the fixed order of the signatures. Inserting or moving a command shifts
  // them, and the expected sizes then apply to the wrong entry.
  EXPECT_TRUE(d.signatures[3].arguments.empty());   // get_system_definition
  EXPECT_EQ(d.signatures[9].arguments.size(), 3u);  // calculate_node_pages
  EXPECT_EQ(camel_key(d.signatures[9].arguments[0].name), "relPath");
  // `size()` counts bytes, not characters, so a non-ASCII letter in UTF-8 adds two or more. Any
  // edit that changes the byte length of the text has to change the number too.
  EXPECT_EQ(d.signatures[2].doc.size(), 131u);
  EXPECT_EQ(d.signatures[3].doc.size(), 149u);
}

// The keys of a real reply, recursively, against the record's description.
void expect_keys(const TypeCollection& types, std::string_view record, const Json& value) {
  // Traces stack up through the recursion, so a failure deep in a reply shows the chain of records
  // that led to it. A failed ASSERT returns from this call alone; the calling level carries on
  // with its next field.
  SCOPED_TRACE(std::string(record));
  const NamedType* t = by_name(types, record);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(value.is_object()) << value.dump();
  std::vector<std::string> keys;
  for (const auto& [k, v] : value.items()) keys.push_back(k);
  std::vector<std::string> declared;
  for (const auto& field : t->definition.fields) declared.push_back(field.name);
  // Vectors compare element by element, so a key in the wrong place fails just like a missing or
  // an extra one.
  ASSERT_EQ(keys, declared);
  for (const auto& field : t->definition.fields) {
    TypeDesc type = field.type;
    const Json* item = &value[field.name];
    // A nullable is unwrapped when it holds a value. A null keeps the nullable kind and is passed
    // over by the next line, as there is nothing inside to compare.
    if (type.kind == TypeDesc::Kind::nullable && !item->is_null()) type = type.bindings.at(0);
    if (type.kind != TypeDesc::Kind::reference) continue;
    // One element stands for the list, so later elements are not looked at and an empty list ends
    // the walk here. Samples therefore need at least one element in a list whose record is to be
    // checked.
    if (type.path == "builtin::Vec") {
      ASSERT_TRUE(item->is_array()) << field.name;
      if (item->empty()) continue;
      type = type.bindings.at(0);
      item = &item->front();
      if (type.kind != TypeDesc::Kind::reference) continue;
    }
    const NamedType* inner = types.find(TypeCollection::key_of(type));
    ASSERT_NE(inner, nullptr);
    // Enumerations and builtin types stop the walk, because their JSON is not an object whose keys
    // are the declared fields.
    if (inner->definition.kind == Definition::Kind::record && inner->module_path != "builtin") {
      expect_keys(types, inner->name, *item);
    }
  }
}

// The child makes the walk enter the node type a second time, and its own empty list ends the
// recursion. One node has details and the other has none, and both must still show the same keys.
workflow::NodeSnapshot sample_tree() {
  return {.name = "root",
          .status = workflow::NodeStatus::Running,
          .children = {{.name = "leaf",
                        .status = workflow::NodeStatus::Idle,
                        .children = {},
                        .details = std::nullopt}},
          .details = "d"};
}

TEST(TypeDescriptions, RealRepliesHaveExactlyTheDeclaredKeys) {
  Described d;
  const workflow::ExtensionInfo extension{
      .id = "x",
      .display_name = "X",
      .registered_states = {workflow::StateKey(workflow::ProjectIoState::Loading)}};
  workflow::RuntimeSnapshot snapshot{
      .timestamp_ms = 1.0,
      .fsm_states = {{.fsm_id = "app", .state = "Main", .telemetry = std::nullopt}},
      .extensions = {extension},
      .active_trees = {.active_trees = {{.fsm_id = "app", .state = "Main", .tree = sample_tree()}}},
      .flow_logs = {{.timestamp_ms = 2.0, .fsm_id = "app", .message = "m"}}};
  expect_keys(d.types, "RuntimeSnapshot", workflow::runtime_snapshot_json(snapshot));

  workflow::FsmSystemInfo machine{
      .definition = {.id = "app",
                     .initial = "Main",
                     .states = {"Main"},
                     .transitions = {{.from = "Main", .event = "Go", .to = "Main"}}},
      .current_state = "Main",
      .bt_registered_states = {workflow::StateKey(workflow::AppState::Main)},
      .static_logics = {
          {"Main", {{.extension_id = "x", .extension_name = "X", .tree = sample_tree()}}}}};
  workflow::SystemDefinition system{.fsms = {machine}, .extensions = {extension}};
  const Json system_json = workflow::system_definition_json(system);
  expect_keys(d.types, "SystemDefinition", system_json);
  // `expect_keys` opens nullables, lists and records but not maps, so the record inside the map of
  // static logics is reached by hand.
  expect_keys(d.types, "ExtensionLogicInfo", system_json["fsms"][0]["static_logics"]["Main"][0]);

  expect_keys(
      d.types, "LogInfo",
      logging::to_json(logging::LogInfo{.log_dir = "a", .log_file_path = "b", .log_content = "c"}));

  // Enumerations in their wire forms.
  EXPECT_EQ(extension_info_json(extension)["registered_states"][0].dump(),
            R"({"fsm":"ProjectIo","state":"Loading"})");
  EXPECT_EQ(workflow::node_snapshot_json(sample_tree())["status"], "running");
  const NamedType* io = by_name(d.types, "ProjectIoState");
  ASSERT_NE(io, nullptr);
  std::vector<std::string> io_names;
  for (const auto& v : io->definition.variants) io_names.push_back(v.name);
  // Names and order are both compared, and the expected names come from the core's `state_name`,
  // so renaming a state there without changing the description fails here.
  EXPECT_EQ(io_names, (std::vector<std::string>{
                          std::string(workflow::state_name(workflow::ProjectIoState::Closed)),
                          std::string(workflow::state_name(workflow::ProjectIoState::Loading)),
                          std::string(workflow::state_name(workflow::ProjectIoState::Opened)),
                          std::string(workflow::state_name(workflow::ProjectIoState::Saving)),
                          std::string(workflow::state_name(workflow::ProjectIoState::Closing))}));

  // The entry the page sends, built from the declaration, is what the core reads.
  Json entry = Json::object();
  // Each declared key starts as null and five get values below. The rest reach the reader as null,
  // which it must accept.
  for (const auto& field : by_name(d.types, "AppLogEntry")->definition.fields)
    entry[field.name] = nullptr;
  entry["level"] = "Warn";
  entry["code"] = "AppIoError";
  entry["feature"] = "f";
  entry["message"] = "m";
  entry["timestamp"] = 1.5;
  auto read = logging::read_app_log_entry(entry);
  ASSERT_TRUE(read) << read.error();
  // Declared aliases have to be readable too, not just the main names.
  for (const auto& v : by_name(d.types, "LogLevel")->definition.variants) {
    EXPECT_TRUE(logging::read_log_level(Json(v.name))) << v.name;
    for (const auto& alias : v.aliases) EXPECT_TRUE(logging::read_log_level(Json(alias))) << alias;
  }
  for (const auto& v : by_name(d.types, "LogCode")->definition.variants) {
    EXPECT_TRUE(logging::read_log_code(Json(v.name))) << v.name;
  }
}

}  // namespace
}  // namespace vp::commands::types
