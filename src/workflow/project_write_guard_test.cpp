/*
 * Checks the write guard in two ways. The first test drives the real project_io machine through
 * opening and closing a project and asks the guard after each step. The second puts in a stub
 * machine that reports a chosen text, which covers texts and states the first test does not pass
 * through.
 */
#include "workflow/project_write_guard.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "workflow/app_machines/app_machines.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::workflow {
namespace {

// Ends right before the state name, so each check adds only the name and the closing bracket:
// Loading gives `(state=Loading)`.
constexpr std::string_view kRefusal =
    "Cannot write: project_io is not in a writable lifecycle state (state=";

TEST(ProjectWriteGuardTest, WritesPassOnlyWhileOpenedOrClosing) {
  auto created = create_fsm_manager();
  auto& manager = *created.manager;
  // No refused_state means the write must pass; `when` only labels a failure.
  auto expect_guard = [&](std::optional<std::string_view> refused_state, std::string_view when) {
    auto guard = ensure_project_io_writable(manager);
    if (!refused_state) {
      EXPECT_TRUE(guard.has_value()) << when << ": " << guard.error();
    } else {
      ASSERT_FALSE(guard.has_value()) << when;
      EXPECT_EQ(guard.error(), fmt::format("{}{})", kRefusal, *refused_state)) << when;
    }
  };
  expect_guard("Closed", "no project_io machine");

  manager.write_machines([](MachineMap& machines) {
    for (auto& named : build_application_machines()) {
      machines.emplace(std::move(named.id), std::move(named.machine));
    }
  });
  // A machine that is not running reports a text that names no state, so it reads as Closed here
  // and again after the stop below.
  expect_guard("Closed", "unstarted");

  auto step = [&](std::string_view event) {
    manager.write_machines([&](MachineMap& m) {
      // A rejected event is reported here by its name, and not just as a wrong state in the next
      // guard check.
      ASSERT_TRUE(m.at("project_io")->handle_event("test", event)) << event;
    });
  };
  manager.write_machines([](MachineMap& m) { ASSERT_TRUE(m.at("project_io")->start()); });
  expect_guard("Closed", "Closed");
  step("LOAD_START");
  expect_guard("Loading", "Loading");
  step("LOAD_SUCCESS");
  expect_guard(std::nullopt, "Opened");
  step("EXIT_START");
  expect_guard(std::nullopt, "Closing, during the exit sequence");
  step("EXIT_DONE");
  expect_guard("Closed", "Closed after the exit");
  manager.write_machines([](MachineMap& m) { ASSERT_TRUE(m.at("project_io")->stop("test")); });
  expect_guard("Closed", "stopped");
}

// A project_io that reports whatever text it is given.
class TextMachine final : public fsm::StateMachineHandle {
 public:
  explicit TextMachine(std::string state) : state_(std::move(state)) {}
  Result<std::string> start() override { return state_; }
  Result<std::string> stop(std::string_view) override { return state_; }
  Result<std::string> handle_event(std::string_view, std::string_view) override { return state_; }
  std::string current_state() const override { return state_; }
  std::string id() const override { return "project_io"; }
  bool is_running() const override { return true; }
  fsm::TimeoutCheck check_timeout() const override { return {}; }
  std::string telemetry() const override { return {}; }
  fsm::FsmDefinition definition() const override { return {}; }

 private:
  std::string state_;
};

TEST(ProjectWriteGuardTest, EveryStateTextMapsToAGuardState) {
  // `opened` falls back to Closed because the names are matched by case.
  const std::pair<std::string_view, ProjectIoState> cases[] = {
      {"Closed", ProjectIoState::Closed},   {"Loading", ProjectIoState::Loading},
      {"Opened", ProjectIoState::Opened},   {"Saving", ProjectIoState::Saving},
      {"Closing", ProjectIoState::Closing}, {"opened", ProjectIoState::Closed},
      {"", ProjectIoState::Closed},
  };
  for (const auto& [text, expected] : cases) {
    // A new manager for each text, since emplace would keep the project_io already in the map.
    auto created = create_fsm_manager();
    created.manager->write_machines([&](MachineMap& m) {
      m.emplace("project_io", std::make_unique<TextMachine>(std::string(text)));
    });
    EXPECT_EQ(project_io_state_for_writes(*created.manager), expected) << text;
  }
  // Saving is the one state the first test never reaches, so its refusal is checked here.
  auto created = create_fsm_manager();
  created.manager->write_machines(
      [](MachineMap& m) { m.emplace("project_io", std::make_unique<TextMachine>("Saving")); });
  EXPECT_EQ(ensure_project_io_writable(*created.manager).error(),
            fmt::format("{}Saving)", kRefusal));
}

}  // namespace
}  // namespace vp::workflow
