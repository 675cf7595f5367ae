#include "fsm/state_machine.hpp"

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::fsm {
namespace {

using namespace std::chrono_literals;

// A small machine of our own, so the engine is tested apart from the
// application's tables.
enum class Door : std::uint8_t { Closed, Open, Locked, Broken };
enum class DoorEvent : std::uint8_t { OpenDoor, CloseDoor, Lock, Unlock, Kick };

std::string_view state_name(Door d) {
  static constexpr std::array<std::string_view, 4> names{"Closed", "Open", "Locked", "Broken"};
  return names[static_cast<std::size_t>(d)];
}
constexpr std::array<DoorEvent, 5> kDoorEvents{DoorEvent::OpenDoor, DoorEvent::CloseDoor,
                                               DoorEvent::Lock, DoorEvent::Unlock, DoorEvent::Kick};
std::string_view event_wire_name(DoorEvent e) {
  static constexpr std::array<std::string_view, 5> names{"OPEN_DOOR", "CLOSE_DOOR", "LOCK",
                                                         "UNLOCK", "KICK"};
  return names[static_cast<std::size_t>(e)];
}
std::string_view event_camel_name(DoorEvent e) {
  static constexpr std::array<std::string_view, 5> names{"OpenDoor", "CloseDoor", "Lock", "Unlock",
                                                         "Kick"};
  return names[static_cast<std::size_t>(e)];
}
std::optional<DoorEvent> parse_event(std::type_identity<DoorEvent>, std::string_view text) {
  return parse_by_wire_name<DoorEvent>(kDoorEvents, text);
}

struct DoorContext;
using DoorMachine = StateMachine<Door, DoorEvent, DoorContext>;

// Guards and actions write into `log`; `self` lets an action call back into
// its own machine, which the engine does not forbid.
struct DoorContext {
  bool has_key = false;
  std::vector<std::string>* log = nullptr;
  DoorMachine** self = nullptr;
};

// One process-wide recorder, installed on first use: the observer slot can be
// filled only once per process.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string>* mirror = nullptr;  // also appended to, when set
};
Recorder& recorder() {
  static Recorder* r = [] {
    auto* rec = new Recorder;
    set_transition_observer(
        std::make_shared<const TransitionObserver>([rec](const MachineTraceEvent& e) {
          std::lock_guard lock(rec->mutex);
          rec->lines.push_back(describe(e));
          if (rec->mirror) rec->mirror->push_back(describe(e));
        }));
    return rec;
  }();
  return *r;
}
std::vector<std::string> take_trace() {
  auto& r = recorder();
  std::lock_guard lock(r.mutex);
  return std::exchange(r.lines, {});
}

Action<DoorContext> log_action(std::string text) {
  return [text = std::move(text)](const DoorContext& c) {
    if (c.log) c.log->push_back(text);
  };
}

// Closed -OPEN_DOOR-> Open (5 s), Open -CLOSE_DOOR-> Closed, Closed -LOCK-> Locked
// (guard: has_key), Locked -UNLOCK-> Closed (10 s), Closed/Open -KICK-> Broken,
// Open -OPEN_DOOR-> Open (2 s). Broken has no node.
DoorMachine make_door(const ManualClock& clock, DoorContext ctx = {}) {
  DoorMachine m("door", Door::Closed, ctx, clock.clock());
  m.add_state(Door::Closed, {.on_enter = {log_action("enter Closed")},
                             .on_exit = {log_action("exit Closed")},
                             .transitions = {}});
  m.add_state(Door::Open, {.on_enter = {log_action("enter Open")},
                           .on_exit = {log_action("exit Open")},
                           .transitions = {}});
  m.add_state(Door::Locked);
  DoorMachine::Row open;
  open.target = Door::Open;
  open.actions = {log_action("row 1"), log_action("row 2")};
  open.budget = 5s;
  m.add_transition(Door::Closed, DoorEvent::OpenDoor, std::move(open));
  m.add_transition(Door::Open, DoorEvent::CloseDoor, Door::Closed);
  DoorMachine::Row lock;
  lock.target = Door::Locked;
  lock.guard = [](const DoorContext& c) { return c.has_key; };
  m.add_transition(Door::Closed, DoorEvent::Lock, std::move(lock));
  m.add_transition(Door::Locked, DoorEvent::Unlock, Door::Closed, 10s);
  m.add_transition(Door::Closed, DoorEvent::Kick, Door::Broken);
  m.add_transition(Door::Open, DoorEvent::Kick, Door::Broken);
  m.add_transition(Door::Open, DoorEvent::OpenDoor, Door::Open, 2s);
  return m;
}

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override { take_trace(); }
  ManualClock clock;
  std::vector<std::string> log;
};

TEST_F(DoorTest, NewMachineIsUnstartedWithTimeSinceConstruction) {
  DoorMachine m = make_door(clock);
  clock.advance(1500ms);
  EXPECT_EQ(m.current_state(), "unstarted");
  EXPECT_FALSE(m.is_running());
  EXPECT_EQ(m.id(), "door");
  EXPECT_EQ(m.telemetry(),
            "[door] Status: Unstarted, State: None, Source: None, Elapsed: 1.50s, Budget: None");
  EXPECT_TRUE(take_trace().empty());
}

// Each case brings a machine into a situation and sends one event; the cases
// follow the order of the checks, and each pair of neighbours shows that the
// earlier check wins.
struct RefusalCase {
  const char* what;
  std::function<void(DoorMachine&)> setup;
  const char* event;
  const char* message;
  // Send the event from the exit action that `stop` runs, the one moment a
  // running machine has no current state.
  bool from_exit_action_during_stop = false;
};

TEST_F(DoorTest, HandleEventRefusalsInCheckOrder) {
  const auto none = [](DoorMachine&) {};
  const auto started = [](DoorMachine& m) { (void)m.start(); };
  const auto broken = [](DoorMachine& m) {
    (void)m.start();
    (void)m.handle_event("t", "KICK");
  };
  const std::vector<RefusalCase> cases = {
      // 1. the text must be a wire name, whatever the status
      {"invalid text, unstarted", none, "open_door", "Invalid event: open_door"},
      {"invalid text, stopped", [](DoorMachine& m) { (void)m.stop("x"); }, " OPEN_DOOR",
       "Invalid event:  OPEN_DOOR"},
      {"invalid text, state without node", broken, "Open_Door", "Invalid event: Open_Door"},
      {"invalid text while no current state", none, "OpenDoor", "Invalid event: OpenDoor", true},
      {"empty text", started, "", "Invalid event: "},
      // 2. the machine must be running
      {"not running: unstarted", none, "OPEN_DOOR", "Machine door is not running: Unstarted"},
      {"not running: stopped",
       [](DoorMachine& m) {
         (void)m.start();
         (void)m.stop("UI");
       },
       "LOCK", "Machine door is not running: Stopped"},
      {"not running wins over a guard that would fail", none, "LOCK",
       "Machine door is not running: Unstarted"},
      // 3. there must be a current state
      {"running without current state", none, "UNLOCK", "Machine not started", true},
      // 4. the current state must have a node
      {"state without node", broken, "OPEN_DOOR", "Current state Broken not found in machine"},
      // 5. the node must have a row; the message names the CamelCase event
      {"no row", started, "UNLOCK", "No transition found for event Unlock in state Closed"},
      {"no row for that event in another state",
       [](DoorMachine& m) {
         (void)m.start();
         (void)m.handle_event("t", "OPEN_DOOR");
       },
       "LOCK", "No transition found for event Lock in state Open"},
      // 6. the guard must allow it
      {"guard returned false", started, "LOCK", "Guard failed for event Lock in state Closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DoorMachine* self = nullptr;
    DoorMachine m = make_door(clock, DoorContext{.has_key = false, .log = &log, .self = &self});
    self = &m;
    c.setup(m);
    clock.advance(250ms);
    log.clear();
    take_trace();

    if (c.from_exit_action_during_stop) {
      std::optional<Result<std::string>> inner;
      DoorMachine::Node closed;
      closed.on_exit = {[&inner, &c](const DoorContext& ctx) {
        inner = (*ctx.self)->handle_event("probe", c.event);
      }};
      m.add_state(Door::Closed, std::move(closed));
      (void)m.start();
      take_trace();
      ASSERT_EQ(m.stop("UI").value(), "Closed");
      ASSERT_TRUE(inner.has_value());
      ASSERT_FALSE(inner->has_value());
      EXPECT_EQ(inner->error(), c.message);
      // The refused call added nothing between the stop's own two events.
      EXPECT_EQ(take_trace(),
                (std::vector<std::string>{"Stopping door: Closed (source UI)",
                                          "Transitioned door: Closed -> stopped (source UI)"}));
      continue;
    }

    const std::string before = m.telemetry();
    const auto result = m.handle_event("probe", c.event);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.message);
    // A refused event changes nothing and runs nothing.
    EXPECT_EQ(m.telemetry(), before);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(take_trace().empty());
  }
}

TEST_F(DoorTest, TransitionRunsActionsAndTraceInOrder) {
  std::vector<std::string> merged;
  {
    std::lock_guard lock(recorder().mutex);
    recorder().mirror = &merged;
  }
  // Actions write into the same list as the observer, so the list shows how
  // the two interleave.
  DoorContext ctx{.log = &merged};
  DoorMachine mm = make_door(clock, ctx);
  ASSERT_EQ(mm.start().value(), "Closed");
  ASSERT_EQ(mm.handle_event("UI", "OPEN_DOOR").value(), "Open");
  ASSERT_EQ(mm.stop("app").value(), "Open");
  {
    std::lock_guard lock(recorder().mutex);
    recorder().mirror = nullptr;
  }
  const std::vector<std::string> expected = {
      "Started door: Closed",
      "enter Closed",
      "Transitioned door: unstarted -> Closed (source system)",
      "ExitingState door: Closed on OPEN_DOOR (source UI)",
      "exit Closed",
      "RunningActions door: Closed -OPEN_DOOR-> Open (source UI)",
      "row 1",
      "row 2",
      "EnteringState door: Open on OPEN_DOOR (source UI)",
      "enter Open",
      "Transitioned door: Closed -OPEN_DOOR-> Open (source UI)",
      "Stopping door: Open (source app)",
      "exit Open",
      "Transitioned door: Open -> stopped (source app)",
  };
  EXPECT_EQ(merged, expected);
}

TEST_F(DoorTest, TargetWithoutNodeIsEnteredWithoutEnterActions) {
  DoorMachine m = make_door(clock, DoorContext{.log = &log});
  (void)m.start();
  log.clear();
  ASSERT_EQ(m.handle_event("UI", "KICK").value(), "Broken");
  EXPECT_EQ(log, std::vector<std::string>{"exit Closed"});
  EXPECT_EQ(m.current_state(), "Broken");
  EXPECT_EQ(m.current(), Door::Broken);
}

TEST_F(DoorTest, StartAndStopLifecycle) {
  DoorMachine m = make_door(clock, DoorContext{.log = &log});
  // stop before any start
  EXPECT_EQ(m.stop("UI").value(), "stopped");
  EXPECT_EQ(m.status(), MachineStatus::Stopped);
  EXPECT_EQ(m.current_state(), "stopped");
  EXPECT_EQ(m.stop("UI").value(), "stopped");
  EXPECT_EQ(take_trace(),
            (std::vector<std::string>{"Transitioned door: unstarted -> stopped (source UI)",
                                      "Transitioned door: unstarted -> stopped (source UI)"}));

  // start after stop begins at the initial state, source "system", no budget
  EXPECT_EQ(m.start().value(), "Closed");
  EXPECT_EQ(m.current_state(), "Closed");
  EXPECT_TRUE(m.is_running());
  EXPECT_EQ(m.last_source(), "system");
  ASSERT_EQ(m.handle_event("UI", "OPEN_DOOR").value(), "Open");
  EXPECT_EQ(m.budget(), std::optional<Budget>(5s));

  // start on a running machine enters the initial state again, without the
  // exit actions of the state it was in, and clears the budget
  log.clear();
  EXPECT_EQ(m.start().value(), "Closed");
  EXPECT_EQ(log, std::vector<std::string>{"enter Closed"});
  EXPECT_EQ(m.budget(), std::nullopt);
  EXPECT_EQ(m.last_source(), "system");

  // stop of a running machine names the state left and records the source
  (void)m.handle_event("UI", "OPEN_DOOR");
  clock.advance(3s);
  EXPECT_EQ(m.stop("project_io").value(), "Open");
  EXPECT_EQ(m.current_state(), "stopped");
  EXPECT_FALSE(m.is_running());
  EXPECT_EQ(m.telemetry(),
            "[door] Status: Stopped, State: None, Source: Some(\"project_io\"), Elapsed: 0.00s, "
            "Budget: None");
}

TEST_F(DoorTest, SelfTransitionRestartsTimeAndReplacesBudget) {
  DoorMachine m = make_door(clock, DoorContext{.log = &log});
  (void)m.start();
  (void)m.handle_event("UI", "OPEN_DOOR");
  EXPECT_EQ(m.budget(), std::optional<Budget>(5s));
  clock.advance(4s);
  log.clear();
  ASSERT_EQ(m.handle_event("menu", "OPEN_DOOR").value(), "Open");
  EXPECT_EQ(log, (std::vector<std::string>{"exit Open", "enter Open"}));
  EXPECT_EQ(m.budget(), std::optional<Budget>(2s));
  EXPECT_EQ(m.last_source(), "menu");
  EXPECT_DOUBLE_EQ(m.check_timeout().elapsed, 0.0);
}

TEST_F(DoorTest, CheckTimeoutComparesStrictlyAndLeavesTheMachineAlone) {
  DoorMachine m = make_door(clock, DoorContext{.has_key = true});
  (void)m.start();
  EXPECT_FALSE(m.check_timeout().exceeded);  // no budget
  clock.advance(1h);
  EXPECT_FALSE(m.check_timeout().exceeded);  // still none, however long
  (void)m.handle_event("UI", "LOCK");
  (void)m.handle_event("UI", "UNLOCK");  // 10 s budget
  clock.advance(10s);
  auto at_limit = m.check_timeout();
  EXPECT_FALSE(at_limit.exceeded);
  EXPECT_DOUBLE_EQ(at_limit.elapsed, 10.0);
  clock.advance(1ns);
  auto over = m.check_timeout();
  EXPECT_TRUE(over.exceeded);
  EXPECT_DOUBLE_EQ(over.elapsed, 10.000000001);
  EXPECT_EQ(m.current_state(), "Closed");  // nothing happens on excess
  // a clock reading earlier than the entry time counts as zero elapsed
  clock.advance(-20s);
  EXPECT_FALSE(m.check_timeout().exceeded);
  EXPECT_DOUBLE_EQ(m.check_timeout().elapsed, 0.0);
  // leaving by a row without budget clears it
  clock.advance(30s);
  (void)m.handle_event("UI", "OPEN_DOOR");
  (void)m.handle_event("UI", "CLOSE_DOOR");
  clock.advance(1h);
  EXPECT_FALSE(m.check_timeout().exceeded);
  EXPECT_EQ(m.budget(), std::nullopt);
}

TEST_F(DoorTest, TelemetryGoldenLines) {
  DoorMachine m = make_door(clock, DoorContext{.has_key = true});
  (void)m.start();
  clock.advance(125ms);  // an exact tie rounds to even
  EXPECT_EQ(m.telemetry(),
            "[door] Status: Running, State: Some(Closed), Source: Some(\"system\"), Elapsed: "
            "0.12s, Budget: None");
  (void)m.handle_event("UI", "OPEN_DOOR");
  clock.advance(2999ms);
  EXPECT_EQ(m.telemetry(),
            "[door] Status: Running, State: Some(Open), Source: Some(\"UI\"), Elapsed: 3.00s, "
            "Budget: Some(5s)");
  (void)m.handle_event("say \"hi\"\t\\ \x01\n", "CLOSE_DOOR");
  EXPECT_EQ(m.telemetry(),
            "[door] Status: Running, State: Some(Closed), Source: Some(\"say \\\"hi\\\"\\t\\\\ "
            "\\u{1}\\n\"), Elapsed: 0.00s, Budget: None");
}

TEST(TelemetryFormat, DurationsInTheLargestUnitThatFits) {
  const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases = {
      {10s, "10s"},
      {1500ms, "1.5s"},
      {250ms, "250ms"},
      {30s, "30s"},
      {1s + 1ns, "1.000000001s"},
      {1ms + 1ns, "1.000001ms"},
      {1500us, "1.5ms"},
      {7us, "7\u00b5s"},
      {1001ns, "1.001\u00b5s"},
      {999ns, "999ns"},
      {0ns, "0ns"},
      {-5s, "0ns"},
      {std::chrono::minutes(2), "120s"},
  };
  for (const auto& [d, text] : cases) {
    EXPECT_EQ(format_duration(d), text) << d.count();
  }
}

TEST(TelemetryFormat, QuotedLiteralEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"UI", "\"UI\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "\"a\\\\b\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string("\0", 1), "\"\\u{0}\""},
      {"\x1b[0m", "\"\\u{1b}[0m\""},
      {"\x7f", "\"\\u{7f}\""},
      {"\xc2\x85", "\"\\u{85}\""},               // a C1 control character
      {"\xe5\xa4\x96\xe9\x83\xa8", "\"外部\""},  // printable text stays as it is
      {"'", "\"'\""},
      {"\xff"
       "a",
       "\"\\u{fffd}a\""},                      // a byte that is not UTF-8
      {"\xe5\xa4", "\"\\u{fffd}\\u{fffd}\""},  // a cut-off sequence
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(quote_literal(in), out);
  }
}

TEST_F(DoorTest, DefinitionListsNodesAndRowsStablyWithCamelCaseEvents) {
  DoorMachine m = make_door(clock);
  const FsmDefinition first = m.definition();
  EXPECT_EQ(first, m.definition());
  // Broken is a target only: no node, so not among the states.
  EXPECT_EQ(json::to_compact(to_json_value(first)),
            R"({"id":"door","initial":"Closed","states":["Closed","Open","Locked"],)"
            R"("transitions":[{"from":"Closed","event":"OpenDoor","to":"Open"},)"
            R"({"from":"Closed","event":"Lock","to":"Locked"},)"
            R"({"from":"Closed","event":"Kick","to":"Broken"},)"
            R"({"from":"Open","event":"OpenDoor","to":"Open"},)"
            R"({"from":"Open","event":"CloseDoor","to":"Closed"},)"
            R"({"from":"Open","event":"Kick","to":"Broken"},)"
            R"({"from":"Locked","event":"Unlock","to":"Closed"}]})");
  // Building the definition reads only.
  EXPECT_EQ(m.current_state(), "unstarted");
}

TEST_F(DoorTest, EmptyTableGivesEmptyArraysAndReplacementKeepsOneRow) {
  DoorMachine empty("empty", Door::Open, {}, clock.clock());
  EXPECT_EQ(json::to_pretty(to_json_value(empty.definition())),
            "{\n  \"id\": \"empty\",\n  \"initial\": \"Open\",\n  \"states\": [],\n"
            "  \"transitions\": []\n}");
  nlohmann::ordered_json through_adl = empty.definition();
  EXPECT_EQ(through_adl, to_json_value(empty.definition()));

  // A second row for the same (state, event) replaces the first.
  DoorMachine m("door", Door::Closed, {}, clock.clock());
  m.add_transition(Door::Closed, DoorEvent::OpenDoor, Door::Open);
  m.add_transition(Door::Closed, DoorEvent::OpenDoor, Door::Locked, 1s);
  const auto def = m.definition();
  ASSERT_EQ(def.transitions.size(), 1u);
  EXPECT_EQ(def.transitions[0], (TransitionInfo{"Closed", "OpenDoor", "Locked"}));
  (void)m.start();
  EXPECT_EQ(m.handle_event("t", "OPEN_DOOR").value(), "Locked");
  EXPECT_EQ(m.budget(), std::optional<Budget>(1s));
}

TEST(TransitionObserver, SlotIsFilledOnceAndKeepsTheFirst) {
  recorder();  // installs the recorder if no test did yet
  take_trace();
  bool second_called = false;
  EXPECT_FALSE(set_transition_observer(std::make_shared<const TransitionObserver>(
      [&](const MachineTraceEvent&) { second_called = true; })));
  EXPECT_FALSE(set_transition_observer(nullptr));
  EXPECT_TRUE(has_transition_observer());
  ManualClock clock;
  DoorMachine m("probe", Door::Closed, {}, clock.clock());
  (void)m.start();
  EXPECT_FALSE(second_called);
  EXPECT_EQ(take_trace(),
            (std::vector<std::string>{"Started probe: Closed",
                                      "Transitioned probe: unstarted -> Closed (source system)"}));
}

TEST(MachineStatusName, TextForms) {
  EXPECT_EQ(machine_status_name(MachineStatus::Unstarted), "Unstarted");
  EXPECT_EQ(machine_status_name(MachineStatus::Running), "Running");
  EXPECT_EQ(machine_status_name(MachineStatus::Stopped), "Stopped");
}

TEST(ManualClockTest, CopiesShareOneReading) {
  ManualClock clock;
  MonotonicClock a = clock.clock();
  MonotonicClock b = clock.clock();
  const auto t0 = a();
  clock.advance(3s);
  EXPECT_EQ(b() - t0, 3s);
  EXPECT_EQ(clock.now(), a());
}

}  // namespace
}  // namespace vp::fsm
