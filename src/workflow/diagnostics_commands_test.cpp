/*
 * Checks the diagnostics records as JSON text, against the application machines and two small
 * extensions. The fixture fills a manager with the machines and starts app alone; each test then
 * calls a builder or a command and compares compact JSON. Time comes from three separate sources:
 * a manual clock for the machines, a fixed clock for the flow log, and a scoped default wall clock
 * for the reply's stamp. Only the runtime snapshot test runs a tree; the others see trees that
 * were built but not ticked.
 */
#include "workflow/diagnostics_commands.hpp"

#include <gtest/gtest.h>

#include "base/json_writer.hpp"
#include "base/time.hpp"
#include "fsm/monotonic_clock.hpp"
#include "platform/clock.hpp"
#include "workflow/app_machines/app_machines.hpp"
#include "workflow/fsm_manager.hpp"
#include "workflow/parallel_node.hpp"
#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedNode;

StateKey key(std::string_view text) { return parse_state_key(text).value(); }

// Scripted to answer Running, so a picture that says idle shows that the node was not ticked.
BtNodePtr leaf(std::string name) {
  return std::make_unique<ScriptedNode>(std::move(name),
                                        std::vector<NodeStatus>{NodeStatus::Running});
}

// Registers what the writing-rhythm extension registers, with stand-in nodes
// of the same names.
class RhythmLikeExtension final : public Extension {
 public:
  std::string id() const override { return "writing_rhythm"; }
  std::string name() const override { return "WritingRhythmExtension"; }
  // The records follow this order, not that of the register_logic calls: ui_panel:Activity is
  // second here and in the expected text, though its factory is registered last.
  std::vector<StateKey> registered_states() const override {
    return {key("project_io:Opened"), key("ui_panel:Activity"), key("editor:Text"),
            key("editor:Toc"), key("editor:Image")};
  }
  void register_logic(ExtensionRegistry& registry, const AppHandle&) const override {
    registry.register_logic(key("project_io:Opened"),
                            [](const AppHandle&) { return leaf("PeriodicFlushAction"); });
    registry.register_logic(key("editor:Text"), [](const AppHandle&) -> BtNodePtr {
      // The children are made anew on each call because the node takes them over; the factory can
      // be called again for another tree.
      std::vector<BtNodePtr> children;
      children.push_back(leaf("EditorPeriodicSaveAction"));
      children.push_back(leaf("EditorExitSaveAction"));
      return std::make_unique<ParallelNode>("editor_text_save_behaviors", std::move(children));
    });
    registry.register_logic(key("editor:Toc"),
                            [](const AppHandle&) { return leaf("EditorExitSaveAction"); });
    registry.register_logic(key("editor:Image"),
                            [](const AppHandle&) { return leaf("EditorExitSaveAction"); });
    registry.register_logic(key("ui_panel:Activity"),
                            [](const AppHandle&) { return leaf("ActivityAggregationAction"); });
  }
};

// Lists keys without registering every one: a contested key and one with no
// factory at all.
class ListingExtension final : public Extension {
 public:
  std::string id() const override { return "lister"; }
  std::string name() const override { return "ListingExtension"; }
  std::vector<StateKey> registered_states() const override {
    // project_io:Opened stands here twice, and neither extension registers a factory for app:Main.
    return {key("project_io:Opened"), key("app:Main"), key("project_io:Opened")};
  }
  void register_logic(ExtensionRegistry&, const AppHandle&) const override {}
};

// Gives every log entry the same instant, so the expected texts can hold 1741305901042.0; the 9h
// beside it does not shift that number.
class FixedLogClock final : public logging::LogClock {
 public:
  logging::LocalDateTime now() const override {
    return {std::chrono::sys_time<std::chrono::nanoseconds>(1741305901042ms), 9h};
  }
};

class DiagnosticsTest : public ::testing::Test {
 protected:
  DiagnosticsTest() {
    auto created = create_fsm_manager();
    manager_ = created.manager;
    // ASSERT_TRUE needs a function returning void, so it cannot stand in the constructor itself;
    // the lambda provides one.
    manager_->write_machines([this](MachineMap& machines) {
      for (auto& named : build_application_machines(clock_.clock())) {
        machines.emplace(std::move(named.id), std::move(named.machine));
      }
      // The other four machines stay unstarted unless a test starts them, and the expected texts
      // rely on that.
      ASSERT_TRUE(machines.at("app")->start());
    });
  }

  std::shared_ptr<const ExtensionRegistry> registry(
      std::vector<std::shared_ptr<const Extension>> extensions) {
    return ExtensionRegistry::build(extensions, nullptr);
  }

  // The reference points into `definition`, so callers keep that object in a variable; a temporary
  // would leave it dangling.
  const FsmSystemInfo& info_of(const SystemDefinition& definition, std::string_view id) {
    for (const auto& info : definition.fsms) {
      if (info.definition.id == id) return info;
    }
    throw std::runtime_error("no such machine");
  }

  // Declared before manager_, so it is destroyed after it; the machines there were built on its
  // clock.
  fsm::ManualClock clock_;
  std::shared_ptr<FsmManager> manager_;
  logging::LogManager log_manager_{{}, std::make_shared<FixedLogClock>()};
};

// project_io has not been started, so its current state is unstarted although the definition's
// initial state is Closed. The machine is project_io in the definition but ProjectIo in the
// registered keys.
TEST_F(DiagnosticsTest, ProjectIoRecordGolden) {
  auto rhythm = registry({std::make_shared<RhythmLikeExtension>()});
  const auto definition = build_system_definition(nullptr, *manager_, *rhythm);
  EXPECT_EQ(json::to_compact(fsm_system_info_json(info_of(definition, "project_io"))),
            R"({"definition":{"id":"project_io","initial":"Closed",)"
            R"("states":["Closed","Loading","Opened","Saving","Closing"],"transitions":[)"
            R"({"from":"Closed","event":"LoadStart","to":"Loading"},)"
            R"({"from":"Loading","event":"LoadSuccess","to":"Opened"},)"
            R"({"from":"Loading","event":"LoadFail","to":"Closed"},)"
            R"({"from":"Opened","event":"CloseProject","to":"Closed"},)"
            R"({"from":"Opened","event":"ExitStart","to":"Closing"},)"
            R"({"from":"Saving","event":"SaveSuccess","to":"Opened"},)"
            R"({"from":"Saving","event":"SaveSuccessClean","to":"Opened"},)"
            R"({"from":"Saving","event":"SaveFail","to":"Opened"},)"
            R"({"from":"Saving","event":"ExitStart","to":"Closing"},)"
            R"({"from":"Closing","event":"ExitDone","to":"Closed"}]},)"
            R"("current_state":"unstarted",)"
            R"("bt_registered_states":[{"fsm":"ProjectIo","state":"Opened"}],)"
            R"("static_logics":{"Opened":[{"extension_id":"writing_rhythm",)"
            R"("extension_name":"WritingRhythmExtension","tree":{"name":"PeriodicFlushAction",)"
            R"("status":"idle","children":[],"details":null}}]}})");
}

TEST_F(DiagnosticsTest, MachinesAreListedInTheFixedOrderWithTheirOwnRegistrations) {
  auto rhythm = registry({std::make_shared<RhythmLikeExtension>()});
  const auto definition = build_system_definition(nullptr, *manager_, *rhythm);

  std::vector<std::string> ids;
  for (const auto& info : definition.fsms) ids.push_back(info.definition.id);
  // The map's order by id would put auto_export second, so this list tells the fixed order from
  // it.
  EXPECT_EQ(ids,
            (std::vector<std::string>{"app", "project_io", "editor", "ui_panel", "auto_export"}));
  EXPECT_EQ(info_of(definition, "app").current_state, "LanguageSelect");

  const auto& editor = info_of(definition, "editor");
  EXPECT_EQ(json::to_compact(to_json_value(editor.bt_registered_states)),
            R"([{"fsm":"Editor","state":"Text"},{"fsm":"Editor","state":"Toc"},)"
            R"({"fsm":"Editor","state":"Image"}])");
  const auto logics = fsm_system_info_json(editor)["static_logics"];
  EXPECT_EQ(json::to_compact(logics["Text"][0]["tree"]),
            R"({"name":"editor_text_save_behaviors","status":"idle","children":[)"
            R"({"name":"EditorPeriodicSaveAction","status":"idle","children":[],"details":null},)"
            R"({"name":"EditorExitSaveAction","status":"idle","children":[],"details":null}],)"
            R"("details":null})");
  // Iterating the object gives its key order; sorted keys would read Image, Text, Toc.
  std::vector<std::string> states;
  for (const auto& [state, entries] : logics.items()) states.push_back(state);
  EXPECT_EQ(states, (std::vector<std::string>{"Text", "Toc", "Image"}));

  // No registrations must still give an empty array and an empty object, not null or a missing
  // key.
  for (std::string_view id : {"app", "auto_export"}) {
    const auto json = fsm_system_info_json(info_of(definition, id));
    EXPECT_EQ(json::to_compact(json["bt_registered_states"]), "[]") << id;
    EXPECT_EQ(json::to_compact(json["static_logics"]), "{}") << id;
  }
  EXPECT_EQ(json::to_compact(system_definition_json(definition)["extensions"]),
            R"([{"id":"writing_rhythm","display_name":"WritingRhythmExtension",)"
            R"("registered_states":[{"fsm":"ProjectIo","state":"Opened"},)"
            R"({"fsm":"UiPanel","state":"Activity"},{"fsm":"Editor","state":"Text"},)"
            R"({"fsm":"Editor","state":"Toc"},{"fsm":"Editor","state":"Image"}]}])");
}

TEST_F(DiagnosticsTest, WithoutExtensionsEveryMachineHasNoRegistrations) {
  auto empty = registry({});
  auto reply = get_system_definition(Json::object(), nullptr, *manager_, *empty);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(json::to_compact((*reply)["extensions"]), "[]");
  ASSERT_EQ((*reply)["fsms"].size(), 5U);
  for (const auto& fsm : (*reply)["fsms"]) {
    EXPECT_EQ(json::to_compact(fsm["bt_registered_states"]), "[]");
    EXPECT_EQ(json::to_compact(fsm["static_logics"]), "{}");
  }
}

// The first extension lists project_io:Opened once and the second twice, so it appears 3 times
// among the keys and gives 3 entries, all with the one tree pictured for that key. app:Main is
// listed as a key but has no tree.
TEST_F(DiagnosticsTest, RepeatedAndUnbackedKeysAreListedAsRegistered) {
  auto both =
      registry({std::make_shared<RhythmLikeExtension>(), std::make_shared<ListingExtension>()});
  const auto definition = build_system_definition(nullptr, *manager_, *both);

  const auto project_io = fsm_system_info_json(info_of(definition, "project_io"));
  EXPECT_EQ(json::to_compact(project_io["bt_registered_states"]),
            R"([{"fsm":"ProjectIo","state":"Opened"},{"fsm":"ProjectIo","state":"Opened"},)"
            R"({"fsm":"ProjectIo","state":"Opened"}])");
  const auto& opened = project_io["static_logics"]["Opened"];
  ASSERT_EQ(opened.size(), 3U);
  EXPECT_EQ(opened[0]["extension_id"], "writing_rhythm");
  EXPECT_EQ(opened[1]["extension_id"], "lister");
  EXPECT_EQ(opened[2]["extension_id"], "lister");
  EXPECT_EQ(opened[2]["tree"], opened[0]["tree"]) << "one factory per key";

  const auto app = fsm_system_info_json(info_of(definition, "app"));
  EXPECT_EQ(json::to_compact(app["bt_registered_states"]), R"([{"fsm":"App","state":"Main"}])");
  EXPECT_EQ(json::to_compact(app["static_logics"]), "{}") << "no factory, no picture";
}

TEST_F(DiagnosticsTest, RuntimeSnapshotGolden) {
  auto rhythm = registry({std::make_shared<RhythmLikeExtension>()});
  ExtensionRunnerOptions options;
  options.tick_period = 1ms;
  ExtensionRunner runner(rhythm, nullptr, nullptr, std::nullopt, nullptr, options, LogWriter{});
  manager_->write_machines([](MachineMap& machines) {
    auto& project_io = *machines.at("project_io");
    ASSERT_TRUE(project_io.start());
    // Takes project_io from Closed to Loading; the source given here comes back in the telemetry.
    ASSERT_TRUE(project_io.handle_event("UI", "LOAD_START"));
  });
  // Advanced after both starts, so each machine shows 2.25s elapsed, the unstarted ones included,
  // and project_io stays within its 10s budget.
  clock_.advance(2250ms);
  runner.start_state_tree("ui_panel", "Activity");
  // The runner ticks the tree in its own time, so the snapshot has to wait until the first tick
  // has made it Running. The size is tested before trees[0] is read.
  ASSERT_TRUE(testing::eventually([&] {
    const auto trees = runner.snapshot_active_trees().active_trees;
    return trees.size() == 1 && trees[0].tree.status == NodeStatus::Running;
  }));
  log_manager_.push_flow_log("project_io", "LOAD_START accepted");

  // The command takes no clock, so the process-wide default is replaced for the rest of the test;
  // from_unix_millis(1000) becomes timestamp_ms 1000.0. Log entries keep their own clock's time.
  platform::ScopedDefaultClock wall(
      std::make_shared<platform::ManualClock>(from_unix_millis(1000)));
  auto reply = get_runtime_snapshot(Json::object(), *manager_, runner, *rhythm, log_manager_);
  ASSERT_TRUE(reply.has_value());
  const auto text = json::to_compact(*reply);
  // Stopped once the reply is text: the snapshot needs the tree still active.
  runner.shutdown();

  // Both replies must describe the extensions alike; the literal text is pinned in the fixed-order
  // test.
  const std::string extensions = json::to_compact(
      system_definition_json(build_system_definition(nullptr, *manager_, *rhythm))["extensions"]);
  // The project_io row uses the delimiter x because its text has a closing parenthesis followed by
  // a quote, after 10s, which would end a plain raw string.
  EXPECT_EQ(
      text,
      R"({"timestamp_ms":1000.0,"fsm_states":[)"
      R"({"fsm_id":"app","state":"LanguageSelect","telemetry":"[app] Status: Running, State: Some(LanguageSelect), Source: Some(\"system\"), Elapsed: 2.25s, Budget: None"},)"
      R"x({"fsm_id":"project_io","state":"Loading","telemetry":"[project_io] Status: Running, State: Some(Loading), Source: Some(\"UI\"), Elapsed: 2.25s, Budget: Some(10s)"},)x"
      R"({"fsm_id":"editor","state":"unstarted","telemetry":"[editor] Status: Unstarted, State: None, Source: None, Elapsed: 2.25s, Budget: None"},)"
      R"({"fsm_id":"ui_panel","state":"unstarted","telemetry":"[ui_panel] Status: Unstarted, State: None, Source: None, Elapsed: 2.25s, Budget: None"},)"
      R"({"fsm_id":"auto_export","state":"unstarted","telemetry":"[auto_export] Status: Unstarted, State: None, Source: None, Elapsed: 2.25s, Budget: None"}],)"
      R"("extensions":)" +
          extensions + "," +
          R"("active_trees":{"active_trees":[{"fsm_id":"ui_panel","state":"Activity",)"
          R"("tree":{"name":"ActivityAggregationAction","status":"running","children":[],"details":null}}]},)"
          R"("flow_logs":[{"timestamp_ms":1741305901042.0,"fsm_id":"project_io","message":"LOAD_START accepted"}]})");
}

TEST_F(DiagnosticsTest, FlowLogsAreAnsweredOldestFirst) {
  auto empty = get_flow_logs(Json::object(), log_manager_);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(json::to_compact(*empty), "[]");

  // Both entries bear the same time, so their order can come only from the order of the pushes.
  // The id editor:Text passes through unchanged.
  log_manager_.push_flow_log("app", "first");
  log_manager_.push_flow_log("editor:Text", "second");
  auto reply = get_flow_logs(Json::object(), log_manager_);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(json::to_compact(*reply),
            R"([{"timestamp_ms":1741305901042.0,"fsm_id":"app","message":"first"},)"
            R"({"timestamp_ms":1741305901042.0,"fsm_id":"editor:Text","message":"second"}])");
}

}  // namespace
}  // namespace vp::workflow
