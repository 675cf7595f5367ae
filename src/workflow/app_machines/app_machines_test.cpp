/*
 * Checks the five machines against tables written out by hand, so a changed row must be changed
 * here as well. One template drives the row tests: for each state and event it compares the stored
 * row, then walks a fresh machine to that state and sends the event. The remaining tests cover
 * what a row table cannot show: registration order, budgets over time, the exact refusal texts and
 * the exported definitions. Time comes from a manual clock wherever it matters, so elapsed values
 * are exact.
 */
#include "workflow/app_machines/app_machines.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

#include "workflow/app_machines/machine_ids.hpp"

namespace vp::workflow {
namespace {

using namespace std::chrono_literals;
using Budget = std::chrono::nanoseconds;

// One expected table row, kept as text so that a mistake in the name tables shows up here too.
struct ExpectedRow {
  std::string from;
  std::string event;  // wire name
  std::string to;
  // Time allowed in the state named by `to`; nullopt means the row sets no budget.
  std::optional<Budget> budget;
};

// The events that bring a fresh, started machine into each state; none for a
// state that no event reaches.
using Paths = std::map<std::string, std::optional<std::vector<std::string>>>;

// Returns the first match or nullptr for a pair that must be refused. The pointer refers into
// `rows`, which has to outlive it.
const ExpectedRow* find_row(const std::vector<ExpectedRow>& rows, std::string_view from,
                            std::string_view event) {
  for (const auto& row : rows) {
    if (row.from == from && row.event == event) return &row;
  }
  return nullptr;
}

// Every (state, event) pair of the machine against the expected table: through
// `handle_event` where the state can be reached, and through the table itself
// for every state, so that an unreachable state's rows are checked too.
template <class Machine, class Build, class States, class Events>
void check_every_pair(Build build, const States& states, const Events& events,
                      const std::vector<ExpectedRow>& rows, const Paths& paths) {
  // The clock is never advanced in this function, so elapsed time stays the same and telemetry
  // texts can be compared whole.
  fsm::ManualClock clock;
  std::size_t states_with_rows = 0;
  for (auto state : states) {
    const std::string from(state_name(state));
    SCOPED_TRACE("from " + from);
    // This copy is never started; it is kept only for reading its table, and `node` below points
    // into it.
    const Machine table = build(clock.clock());
    // Null for a state without outgoing rows, such as Exiting in the app machine.
    const auto* node = table.node(state);
    bool any_row = false;

    for (auto event : events) {
      const std::string wire(event_wire_name(event));
      SCOPED_TRACE("event " + wire);
      const ExpectedRow* expected = find_row(rows, from, wire);
      // Gathered over all events of this state; after the loop it tells whether the state should
      // own a node.
      any_row = any_row || expected != nullptr;

      // The table entry.
      if (expected) {
        // ASSERT rather than EXPECT, because the next line dereferences the node; a failure leaves
        // the whole function.
        ASSERT_NE(node, nullptr);
        auto it = node->transitions.find(event);
        ASSERT_NE(it, node->transitions.end());
        EXPECT_EQ(state_name(it->second.target), expected->to);
        EXPECT_EQ(it->second.budget, expected->budget);
        // Rows carry no guard and no actions, so whether an event is accepted depends on state and
        // event alone.
        EXPECT_FALSE(it->second.guard);
        EXPECT_TRUE(it->second.actions.empty());
      } else if (node) {
        // A stored row that the expected table lacks fails here, even in a state no event can
        // reach.
        EXPECT_FALSE(node->transitions.contains(event));
      }

      // The behaviour, where the state can be reached.
      const auto path = paths.at(from);
      // Skips only the behaviour part; the table check above has already run for this pair, which
      // is how the rows of Saving are covered.
      if (!path) continue;
      // A new machine for each pair, since an accepted event moves the state and would spoil the
      // next check.
      Machine m = build(clock.clock());
      ASSERT_TRUE(m.start().has_value());
      // The walk uses the source "path" and the event under test uses "UI", so the source check
      // below cannot pass on a leftover value.
      for (const auto& step : *path) ASSERT_TRUE(m.handle_event("path", step).has_value()) << step;
      ASSERT_EQ(m.current_state(), from);
      // Taken before the event: on refusal, equal telemetry shows that state, source, entry time
      // and budget were left alone.
      const std::string before = m.telemetry();
      const auto result = m.handle_event("UI", wire);
      if (expected) {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, expected->to);
        EXPECT_EQ(m.current_state(), expected->to);
        // The budget belongs to the row just taken, so a row without one must also clear what an
        // earlier row had set.
        EXPECT_EQ(m.budget(), expected->budget);
        EXPECT_EQ(m.last_source(), "UI");
      } else {
        ASSERT_FALSE(result.has_value());
        // The two refusals read differently: a state with rows lacks this one, while a state
        // without a node is itself reported as not found.
        const std::string message = node ? "No transition found for event " +
                                               std::string(event_camel_name(event)) + " in state " +
                                               from
                                         : "Current state " + from + " not found in machine";
        EXPECT_EQ(result.error(), message);
        EXPECT_EQ(m.telemetry(), before);
      }
    }
    if (any_row) ++states_with_rows;
    // A node must exist exactly when the state has at least one expected row.
    EXPECT_EQ(node != nullptr, any_row);
    for (const auto& row : rows) {
      // Every expected row names a state and an event of the machine.
      if (row.from == from) {
        bool known = false;
        // Without this, a misspelt event in an expected row would never be looked up and would
        // show only as a wrong total.
        for (auto event : events) known = known || event_wire_name(event) == row.event;
        EXPECT_TRUE(known) << row.event;
      }
    }
  }
  // The totals catch what the pair loop cannot see, such as a duplicated expected row or one with
  // an unknown source state. For project_io they are 5 states and 10 rows.
  const auto definition = build(clock.clock()).definition();
  EXPECT_EQ(definition.states.size(), states_with_rows);
  EXPECT_EQ(definition.transitions.size(), rows.size());
}

TEST(AppMachineRows, App) {
  const std::vector<ExpectedRow> rows = {
      {"LanguageSelect", "LANGUAGE_SELECTED", "SkinSelect", std::nullopt},
      {"SkinSelect", "SKIN_SELECTED", "Legal", std::nullopt},
      {"Legal", "LEGAL_ACCEPTED", "Initialize", 30s},
      {"Initialize", "INIT_SUCCESS", "Updater", 20s},
      {"Updater", "UPDATER_DONE", "Restore", std::nullopt},
      {"Restore", "RESTORE_DONE", "Main", std::nullopt},
      {"Main", "EXIT_START", "Exiting", std::nullopt},
  };
  // Events taken so far along the single chain of the app machine.
  std::vector<std::string> walk;
  Paths paths;
  const std::vector<std::pair<std::string, std::string>> along = {
      {"LanguageSelect", "LANGUAGE_SELECTED"},
      {"SkinSelect", "SKIN_SELECTED"},
      {"Legal", "LEGAL_ACCEPTED"},
      {"Initialize", "INIT_SUCCESS"},
      {"Updater", "UPDATER_DONE"},
      {"Restore", "RESTORE_DONE"},
      {"Main", "EXIT_START"},
      {"Exiting", ""}};
  // The walk is stored before the state's own event is added: LanguageSelect gets no events,
  // SkinSelect gets one, and Exiting gets all seven.
  for (const auto& [state, next] : along) {
    paths[state] = walk;
    walk.push_back(next);
  }
  // The machine type is spelt out because it cannot be deduced from the lambda.
  check_every_pair<AppFsm>([](auto c) { return build_app_fsm(c); }, kAppStates, kAppEvents, rows,
                           paths);
}

TEST(AppMachineRows, ProjectIo) {
  const std::vector<ExpectedRow> rows = {
      {"Closed", "LOAD_START", "Loading", 10s},
      {"Loading", "LOAD_SUCCESS", "Opened", std::nullopt},
      {"Loading", "LOAD_FAIL", "Closed", std::nullopt},
      {"Opened", "CLOSE_PROJECT", "Closed", std::nullopt},
      {"Opened", "EXIT_START", "Closing", std::nullopt},
      {"Saving", "SAVE_SUCCESS", "Opened", std::nullopt},
      {"Saving", "SAVE_SUCCESS_CLEAN", "Opened", std::nullopt},
      {"Saving", "SAVE_FAIL", "Opened", std::nullopt},
      {"Saving", "EXIT_START", "Closing", std::nullopt},
      {"Closing", "EXIT_DONE", "Closed", std::nullopt},
  };
  // Shortest walks from Closed. Closing needs three events, because only Opened, among the
  // reachable states, accepts EXIT_START.
  const Paths paths = {
      {"Closed", std::vector<std::string>{}},
      {"Loading", std::vector<std::string>{"LOAD_START"}},
      {"Opened", std::vector<std::string>{"LOAD_START", "LOAD_SUCCESS"}},
      {"Saving", std::nullopt},  // no row leads there
      {"Closing", std::vector<std::string>{"LOAD_START", "LOAD_SUCCESS", "EXIT_START"}},
  };
  check_every_pair<ProjectIoFsm>([](auto c) { return build_project_io_fsm(c); }, kProjectIoStates,
                                 kProjectIoEvents, rows, paths);
}

TEST(AppMachineRows, Editor) {
  const std::vector<std::pair<std::string, std::string>> event_to = {
      {"SELECT_TEXT", "Text"},
      {"SELECT_TOC", "Toc"},
      {"SELECT_IMAGE", "Image"},
      {"CLEAR_SELECTION", "Idle"},
      {"SELECT_ERROR_PANEL", "ErrorPanel"}};
  std::vector<ExpectedRow> rows;
  // Idle is the initial state, so its walk is empty; the loop below fills in the others.
  Paths paths = {{"Idle", std::vector<std::string>{}}};
  for (const std::string from : {"Idle", "Text", "Toc", "Image", "ErrorPanel"}) {
    for (const auto& [event, to] : event_to) {
      rows.push_back({from, event, to, std::nullopt});
      // The event that targets a state also reaches it straight from Idle, so one step is enough:
      // Text is reached by SELECT_TEXT.
      if (to == from && from != "Idle") paths[from] = std::vector<std::string>{event};
    }
  }
  // 5 states times 5 events, so no pair of this machine is refused.
  ASSERT_EQ(rows.size(), 25u);
  check_every_pair<EditorFsm>([](auto c) { return build_editor_fsm(c); }, kEditorStates,
                              kEditorEvents, rows, paths);
}

TEST(AppMachineRows, UiPanel) {
  const std::vector<std::pair<std::string, std::string>> event_to = {
      {"GOTO_MAIN", "Main"},         {"GOTO_ASSETS", "Assets"},     {"GOTO_MULTIBIND", "MultiBind"},
      {"GOTO_ACTIVITY", "Activity"}, {"GOTO_SETTINGS", "Settings"}, {"GOTO_CONVERT", "Convert"}};
  std::vector<ExpectedRow> rows;
  Paths paths = {{"Main", std::vector<std::string>{}}};
  for (const std::string from :
       {"Main", "Assets", "MultiBind", "Activity", "Settings", "Convert"}) {
    for (const auto& [event, to] : event_to) {
      rows.push_back({from, event, to, std::nullopt});
      if (to == from && from != "Main") paths[from] = std::vector<std::string>{event};
    }
  }
  // 6 panels times 6 events; as in the editor, the moves from a panel to itself are included.
  ASSERT_EQ(rows.size(), 36u);
  check_every_pair<UiPanelFsm>([](auto c) { return build_ui_panel_fsm(c); }, kUiPanelStates,
                               kUiPanelEvents, rows, paths);
}

// Only two of the four pairs are rows. PROJECT_CLOSE while Inactive and PROJECT_OPEN while Running
// must be refused, so a repeated event is an error and not a silent no-op.
TEST(AppMachineRows, AutoExport) {
  const std::vector<ExpectedRow> rows = {
      {"Inactive", "PROJECT_OPEN", "Running", std::nullopt},
      {"Running", "PROJECT_CLOSE", "Inactive", std::nullopt},
  };
  const Paths paths = {{"Inactive", std::vector<std::string>{}},
                       {"Running", std::vector<std::string>{"PROJECT_OPEN"}}};
  check_every_pair<AutoExportFsm>([](auto c) { return build_auto_export_fsm(c); },
                                  kAutoExportStates, kAutoExportEvents, rows, paths);
}

TEST(AppMachines, BuiltUnstartedWithIdsAndInitialStates) {
  const auto machines = build_application_machines();
  ASSERT_EQ(machines.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> expected = {{"app", "LanguageSelect"},
                                                                     {"project_io", "Closed"},
                                                                     {"editor", "Idle"},
                                                                     {"ui_panel", "Main"},
                                                                     {"auto_export", "Inactive"}};
  // The id is compared in three places, the wrapper, the id list and the machine itself, because
  // each holds it separately.
  for (std::size_t i = 0; i < machines.size(); ++i) {
    const auto& [id, initial] = expected[i];
    auto& m = *machines[i].machine;
    EXPECT_EQ(machines[i].id, id);
    EXPECT_EQ(kMachineIds[i], id);
    EXPECT_EQ(m.id(), id);
    // Before start() the state reads as "unstarted", although the definition already names the
    // initial state.
    EXPECT_EQ(m.current_state(), "unstarted");
    EXPECT_FALSE(m.is_running());
    EXPECT_EQ(m.definition().initial, initial);
    // start() returns the name of the state it enters, so it has to come after the unstarted
    // checks.
    EXPECT_EQ(m.start().value(), initial);
    EXPECT_EQ(m.current_state(), initial);
  }
  EXPECT_TRUE(is_machine_id("ui_panel"));
  // Ids are case-sensitive.
  EXPECT_FALSE(is_machine_id("App"));
}

TEST(AppMachines, ProjectIoBudgetShowsInTelemetryUntilTheNextTransition) {
  fsm::ManualClock clock;
  auto m = build_project_io_fsm(clock.clock());
  (void)m.start();
  ASSERT_EQ(m.handle_event("UI", "LOAD_START").value(), "Loading");
  // 1250 ms appears as 1.25s, well inside the 10 s that LOAD_START set for Loading.
  clock.advance(1250ms);
  EXPECT_EQ(m.telemetry(),
            "[project_io] Status: Running, State: Some(Loading), Source: Some(\"UI\"), Elapsed: "
            "1.25s, Budget: Some(10s)");
  // Total time in Loading is now 10.25 s, just past the budget.
  clock.advance(9s);
  EXPECT_TRUE(m.check_timeout().exceeded);
  // Overrunning the budget is only reported: the machine is still in Loading and takes the late
  // LOAD_SUCCESS as usual.
  ASSERT_EQ(m.handle_event("UI", "LOAD_SUCCESS").value(), "Opened");
  EXPECT_EQ(m.telemetry(),
            "[project_io] Status: Running, State: Some(Opened), Source: Some(\"UI\"), Elapsed: "
            "0.00s, Budget: None");
  // The new row brings a new entry time and no budget, so nothing is left to exceed.
  EXPECT_FALSE(m.check_timeout().exceeded);
}

TEST(AppMachines, ExitingRefusesEveryEventAsAStateWithoutNode) {
  auto m = build_app_fsm();
  (void)m.start();
  // Five events lead from LanguageSelect to Restore, one step short of Main.
  for (const char* e :
       {"LANGUAGE_SELECTED", "SKIN_SELECTED", "LEGAL_ACCEPTED", "INIT_SUCCESS", "UPDATER_DONE"}) {
    ASSERT_TRUE(m.handle_event("UI", e).has_value()) << e;
  }
  // EXIT_START is a valid app event but has a row only in Main, so here the refusal names the
  // event and the state.
  const auto refused = m.handle_event("UI", "EXIT_START");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "No transition found for event ExitStart in state Restore");
  ASSERT_EQ(m.handle_event("UI", "RESTORE_DONE").value(), "Main");
  ASSERT_EQ(m.handle_event("exit", "EXIT_START").value(), "Exiting");
  // Includes EXIT_START itself: once in Exiting, asking to exit again is refused like the rest.
  for (AppEvent event : kAppEvents) {
    const auto r = m.handle_event("UI", event_wire_name(event));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Current state Exiting not found in machine");
  }
  // A text that is no event name is still refused as such first.
  EXPECT_EQ(m.handle_event("UI", "LOAD_START").error(), "Invalid event: LOAD_START");
}

TEST(AppMachines, EventTextsAreExactAndBelongToTheirMachine) {
  auto app = build_app_fsm();
  auto io = build_project_io_fsm();
  auto ui = build_ui_panel_fsm();
  auto editor = build_editor_fsm();
  auto auto_export = build_auto_export_fsm();
  // The handles point at the locals above, which outlive this vector.
  std::vector<fsm::StateMachineHandle*> all = {&app, &io, &ui, &editor, &auto_export};
  // All are started first, because a machine that is not running refuses with its status instead.
  for (auto* m : all) (void)m->start();
  for (auto* m : all) {
    // Wrong case, stray spaces, an empty text, the camel-case name and a hyphen: nothing is
    // trimmed or folded before the comparison. The error repeats the text exactly as sent.
    for (const char* text : {"exit_start", "Exit_Start", "EXIT_START ", " EXIT_START", "",
                             "ExitStart", "EXIT-START"}) {
      const auto r = m->handle_event("UI", text);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), std::string("Invalid event: ") + text) << m->id();
    }
  }
  // An event of another machine is no event of this one.
  EXPECT_EQ(app.handle_event("UI", "LOAD_START").error(), "Invalid event: LOAD_START");
  EXPECT_EQ(io.handle_event("UI", "GOTO_MAIN").error(), "Invalid event: GOTO_MAIN");
  EXPECT_EQ(ui.handle_event("UI", "goto_multibind").error(), "Invalid event: goto_multibind");
  // The exact spelling works, which shows that the lower-case text above failed on case alone.
  EXPECT_EQ(ui.handle_event("UI", "GOTO_MULTIBIND").value(), "MultiBind");
  // SAVE_START is an event name of project_io, refused in every reachable state.
  EXPECT_EQ(io.handle_event("UI", "SAVE_START").error(),
            "No transition found for event SaveStart in state Closed");
  (void)io.handle_event("UI", "LOAD_START");
  (void)io.handle_event("UI", "LOAD_SUCCESS");
  // Two events later the machine is Opened and SAVE_START is still refused, now with the new state
  // in the message.
  EXPECT_EQ(io.handle_event("UI", "SAVE_START").error(),
            "No transition found for event SaveStart in state Opened");
  EXPECT_EQ(io.handle_event("UI", "LOAD_START").error(),
            "No transition found for event LoadStart in state Opened");
  // Not running: the status is named.
  auto fresh = build_auto_export_fsm();
  // The event name is valid for this machine, so the refusal comes from its status and not from
  // the text.
  EXPECT_EQ(fresh.handle_event("UI", "PROJECT_OPEN").error(),
            "Machine auto_export is not running: Unstarted");
  (void)fresh.stop("project_io");
  // A machine that was never started can still be stopped, and its status then reads Stopped
  // instead of Unstarted.
  EXPECT_EQ(fresh.handle_event("UI", "PROJECT_OPEN").error(),
            "Machine auto_export is not running: Stopped");
}

// Pins the exported form. Saving is listed although no row leads to it, because it has outgoing
// rows, and the 10 s budget of Loading does not appear.
TEST(AppMachineDefinitions, ProjectIoGoldenText) {
  const auto def = build_project_io_fsm().definition();
  EXPECT_EQ(json::to_pretty(fsm::to_json_value(def)), R"({
  "id": "project_io",
  "initial": "Closed",
  "states": [
    "Closed",
    "Loading",
    "Opened",
    "Saving",
    "Closing"
  ],
  "transitions": [
    {
      "from": "Closed",
      "event": "LoadStart",
      "to": "Loading"
    },
    {
      "from": "Loading",
      "event": "LoadSuccess",
      "to": "Opened"
    },
    {
      "from": "Loading",
      "event": "LoadFail",
      "to": "Closed"
    },
    {
      "from": "Opened",
      "event": "CloseProject",
      "to": "Closed"
    },
    {
      "from": "Opened",
      "event": "ExitStart",
      "to": "Closing"
    },
    {
      "from": "Saving",
      "event": "SaveSuccess",
      "to": "Opened"
    },
    {
      "from": "Saving",
      "event": "SaveSuccessClean",
      "to": "Opened"
    },
    {
      "from": "Saving",
      "event": "SaveFail",
      "to": "Opened"
    },
    {
      "from": "Saving",
      "event": "ExitStart",
      "to": "Closing"
    },
    {
      "from": "Closing",
      "event": "ExitDone",
      "to": "Closed"
    }
  ]
})");  // two-space form, no final line feed
}

TEST(AppMachineDefinitions, AppAndAutoExportGoldenCompactText) {
  // Exiting appears only as the target of the last transition and not among the states, since it
  // has no node.
  EXPECT_EQ(json::to_compact(fsm::to_json_value(build_app_fsm().definition())),
            R"({"id":"app","initial":"LanguageSelect","states":["LanguageSelect","SkinSelect",)"
            R"("Legal","Initialize","Updater","Restore","Main"],"transitions":[)"
            R"({"from":"LanguageSelect","event":"LanguageSelected","to":"SkinSelect"},)"
            R"({"from":"SkinSelect","event":"SkinSelected","to":"Legal"},)"
            R"({"from":"Legal","event":"LegalAccepted","to":"Initialize"},)"
            R"({"from":"Initialize","event":"InitSuccess","to":"Updater"},)"
            R"({"from":"Updater","event":"UpdaterDone","to":"Restore"},)"
            R"({"from":"Restore","event":"RestoreDone","to":"Main"},)"
            R"({"from":"Main","event":"ExitStart","to":"Exiting"}]})");
  EXPECT_EQ(json::to_compact(fsm::to_json_value(build_auto_export_fsm().definition())),
            R"({"id":"auto_export","initial":"Inactive","states":["Inactive","Running"],)"
            R"("transitions":[{"from":"Inactive","event":"ProjectOpen","to":"Running"},)"
            R"({"from":"Running","event":"ProjectClose","to":"Inactive"}]})");
}

// Transitions are listed state by state and, within a state, in event order, so an index is state
// index times event count plus event index.
TEST(AppMachineDefinitions, MatrixMachinesNameEventsInCamelCase) {
  const auto ui = build_ui_panel_fsm().definition();
  ASSERT_EQ(ui.states, (std::vector<std::string>{"Main", "Assets", "MultiBind", "Activity",
                                                 "Settings", "Convert"}));
  ASSERT_EQ(ui.transitions.size(), 36u);
  // 0 * 6 + 2: first state, third event. The event has a lower-case b where the state has a
  // capital one.
  EXPECT_EQ(ui.transitions[2], (fsm::TransitionInfo{"Main", "GotoMultibind", "MultiBind"}));
  // 5 * 6 + 5: the last pair, a move from Convert to itself.
  EXPECT_EQ(ui.transitions[35], (fsm::TransitionInfo{"Convert", "GotoConvert", "Convert"}));
  const auto editor = build_editor_fsm().definition();
  ASSERT_EQ(editor.states,
            (std::vector<std::string>{"Idle", "Text", "Toc", "Image", "ErrorPanel"}));
  ASSERT_EQ(editor.transitions.size(), 25u);
  // 1 * 5 + 3: second state, fourth event.
  EXPECT_EQ(editor.transitions[8], (fsm::TransitionInfo{"Text", "ClearSelection", "Idle"}));
}

}  // namespace
}  // namespace vp::workflow
