#pragma once
// One reusable, table-driven state machine over a state type, an event type
// and a context type. The table is filled once when a machine is built; every
// instance then behaves the same, with the same texts.
//
// What the types must offer, found by argument-dependent lookup:
//   state:  std::string_view state_name(S)
//   event:  std::string_view event_wire_name(E)     "LOAD_START": what callers send
//           std::string_view event_camel_name(E)    "LoadStart": definitions, messages
//           std::optional<E> parse_event(std::type_identity<E>, std::string_view)
//
// The machine has no lock: its owner serialises `start`, `stop` and
// `handle_event` against each other and against the readers. Guards, actions
// and the transition observer run on the caller's thread inside the operation.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "fsm/machine_definition.hpp"
#include "fsm/monotonic_clock.hpp"
#include "fsm/state_machine_handle.hpp"
#include "fsm/telemetry_format.hpp"
#include "fsm/transition_trace.hpp"

namespace vp::fsm {

template <class S>
concept MachineState = std::is_enum_v<S> && sizeof(S) == 1 && requires(S state) {
  { state_name(state) } -> std::convertible_to<std::string_view>;
};

template <class E>
concept MachineEvent = std::is_enum_v<E> && sizeof(E) == 1 &&
                       requires(E event, std::string_view text) {
  { event_wire_name(event) } -> std::convertible_to<std::string_view>;
  { event_camel_name(event) } -> std::convertible_to<std::string_view>;
  { parse_event(std::type_identity<E>{}, text) } -> std::same_as<std::optional<E>>;
};

// Parses `text` by comparing it, byte for byte, with the wire name of each
// value; a convenience for writing `parse_event` over a list of values.
template <MachineEvent E, class Values>
std::optional<E> parse_by_wire_name(const Values& values, std::string_view text) {
  for (E value : values) {
    if (std::string_view(event_wire_name(value)) == text) return value;
  }
  return std::nullopt;
}

using Budget = std::chrono::nanoseconds;

template <class C>
using Action = std::function<void(const C&)>;

template <class C>
using Guard = std::function<bool(const C&)>;

// One row of the table: taken when the machine is in the row's state and the
// row's event arrives and the guard (if any) allows it.
template <class S, class C>
struct Transition {
  S target{};
  Guard<C> guard;                  // empty: always allowed
  std::vector<Action<C>> actions;  // run between leaving and entering
  std::optional<Budget> budget;    // the time allowed in the target; none clears it
};

template <class S, class E, class C>
struct StateNode {
  std::vector<Action<C>> on_enter;
  std::vector<Action<C>> on_exit;
  std::map<E, Transition<S, C>> transitions;
};

template <MachineState S, MachineEvent E, class C>
class StateMachine final : public StateMachineHandle {
 public:
  using State = S;
  using Event = E;
  using Context = C;
  using Node = StateNode<S, E, C>;
  using Row = Transition<S, C>;

  StateMachine(std::string id, S initial, C context = C{},
               MonotonicClock clock = system_monotonic_clock())
      : id_(std::move(id)),
        initial_(initial),
        context_(std::move(context)),
        clock_(clock ? std::move(clock) : system_monotonic_clock()),
        entered_at_(clock_()) {}

  // ---- building the table ----

  // Adds the node of `state`, replacing one it already has.
  StateMachine& add_state(S state, Node node = {}) {
    states_.insert_or_assign(state, std::move(node));
    return *this;
  }

  // Adds a row leaving `from`, creating an empty node for `from` when it has
  // none; a row for the same event replaces the old one.
  StateMachine& add_transition(S from, E event, Row row) {
    states_[from].transitions.insert_or_assign(event, std::move(row));
    return *this;
  }

  StateMachine& add_transition(S from, E event, S to, std::optional<Budget> budget = std::nullopt) {
    Row row;
    row.target = to;
    row.budget = budget;
    return add_transition(from, event, std::move(row));
  }

  // ---- typed reads ----

  MachineStatus status() const { return status_; }
  std::optional<S> current() const { return current_; }
  S initial() const { return initial_; }
  std::optional<Budget> budget() const { return budget_; }
  const std::optional<std::string>& last_source() const { return last_source_; }
  const C& context() const { return context_; }
  bool has_node(S state) const { return states_.contains(state); }
  // The node of `state`, or null when the table has none.
  const Node* node(S state) const {
    auto it = states_.find(state);
    return it == states_.end() ? nullptr : &it->second;
  }

  // ---- StateMachineHandle ----

  Result<std::string> start() override {
    entered_at_ = clock_();
    last_source_ = "system";
    budget_.reset();
    const std::string initial_name(state_name(initial_));
    emit([&] { return trace::Started{id_, initial_name}; });
    if (const Node* n = node(initial_)) run_all(n->on_enter);
    current_ = initial_;
    status_ = MachineStatus::Running;
    emit([&] {
      return trace::Transitioned{id_, std::nullopt, "unstarted", initial_name, "system"};
    });
    return initial_name;
  }

  Result<std::string> stop(std::string_view source) override {
    std::optional<S> left;
    if (status_ == MachineStatus::Running) {
      left = std::exchange(current_, std::nullopt);
      if (left) {
        emit([&] {
          return trace::Stopping{id_, std::string(state_name(*left)), std::string(source)};
        });
        if (const Node* n = node(*left)) run_all(n->on_exit);
      }
      status_ = MachineStatus::Stopped;
    } else {
      status_ = MachineStatus::Stopped;
      current_.reset();
    }
    last_source_ = std::string(source);
    entered_at_ = clock_();
    budget_.reset();
    const std::string from = left ? std::string(state_name(*left)) : std::string("unstarted");
    emit([&] {
      return trace::Transitioned{id_, std::nullopt, from, "stopped", std::string(source)};
    });
    return left ? from : std::string("stopped");
  }

  Result<std::string> handle_event(std::string_view source, std::string_view event_text) override {
    const std::optional<E> parsed = parse_event(std::type_identity<E>{}, event_text);
    if (!parsed) return fail("Invalid event: " + std::string(event_text));
    const E event = *parsed;
    if (status_ != MachineStatus::Running) {
      return fail("Machine " + id_ +
                  " is not running: " + std::string(machine_status_name(status_)));
    }
    if (!current_) return fail("Machine not started");
    const S from = *current_;
    const std::string from_name(state_name(from));
    const Node* from_node = node(from);
    if (from_node == nullptr) return fail("Current state " + from_name + " not found in machine");
    auto row_it = from_node->transitions.find(event);
    if (row_it == from_node->transitions.end()) {
      return fail("No transition found for event " + std::string(event_camel_name(event)) +
                  " in state " + from_name);
    }
    const Row& row = row_it->second;
    if (row.guard && !row.guard(context_)) {
      return fail("Guard failed for event " + std::string(event_camel_name(event)) + " in state " +
                  from_name);
    }

    const std::string wire(event_wire_name(event));
    const std::string to_name(state_name(row.target));
    const std::string source_text(source);
    // Copied before any action runs: an action may not change the table, but
    // the row's target and budget must not depend on that promise.
    const S target = row.target;
    const std::optional<Budget> row_budget = row.budget;

    emit([&] { return trace::ExitingState{id_, from_name, wire, source_text}; });
    run_all(from_node->on_exit);
    emit([&] { return trace::RunningActions{id_, from_name, wire, to_name, source_text}; });
    run_all(row.actions);
    emit([&] { return trace::EnteringState{id_, to_name, wire, source_text}; });
    if (const Node* to_node = node(target)) run_all(to_node->on_enter);

    entered_at_ = clock_();
    last_source_ = source_text;
    budget_ = row_budget;
    current_ = target;
    emit([&] { return trace::Transitioned{id_, wire, from_name, to_name, source_text}; });
    return to_name;
  }

  std::string current_state() const override {
    switch (status_) {
      case MachineStatus::Running:
        return current_ ? std::string(state_name(*current_)) : std::string("unstarted");
      case MachineStatus::Stopped:
        return "stopped";
      case MachineStatus::Unstarted:
        break;
    }
    return "unstarted";
  }

  std::string id() const override { return id_; }

  bool is_running() const override { return status_ == MachineStatus::Running; }

  TimeoutCheck check_timeout() const override {
    const Budget elapsed = elapsed_in_state();
    return TimeoutCheck{budget_.has_value() && elapsed > *budget_, duration_seconds(elapsed)};
  }

  std::string telemetry() const override {
    std::optional<std::string_view> state;
    if (current_) state = state_name(*current_);
    return format_telemetry(id_, machine_status_name(status_), state, last_source_,
                            elapsed_in_state(), budget_);
  }

  // States in the order of the state type, rows of each state in the order of
  // the event type: a stable order, though callers must not rely on any.
  FsmDefinition definition() const override {
    FsmDefinition out;
    out.id = id_;
    out.initial = std::string(state_name(initial_));
    for (const auto& [state, n] : states_) {
      const std::string name(state_name(state));
      out.states.push_back(name);
      for (const auto& [event, row] : n.transitions) {
        out.transitions.push_back(TransitionInfo{name, std::string(event_camel_name(event)),
                                                 std::string(state_name(row.target))});
      }
    }
    return out;
  }

 private:
  Budget elapsed_in_state() const {
    const auto now = clock_();
    if (now < entered_at_) return Budget::zero();
    return std::chrono::duration_cast<Budget>(now - entered_at_);
  }

  void run_all(const std::vector<Action<C>>& actions) const {
    for (const auto& action : actions) {
      if (action) action(context_);
    }
  }

  template <class Make>
  void emit(Make&& make) const {
    if (has_transition_observer()) notify_transition_observer(MachineTraceEvent(make()));
  }

  std::string id_;
  std::map<S, Node> states_;
  S initial_;
  C context_;
  MonotonicClock clock_;
  std::optional<std::string> last_source_;
  MonotonicTime entered_at_;
  std::optional<Budget> budget_;
  MachineStatus status_ = MachineStatus::Unstarted;
  std::optional<S> current_;
};

}  // namespace vp::fsm
