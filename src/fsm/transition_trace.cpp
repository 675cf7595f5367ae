/*
 * Holds one process-wide observer slot and turns trace events into single log lines. Installing
 * goes through a mutex and fills the slot once; asking and notifying only load an atomic pointer,
 * so machines on several threads can report without blocking each other. The text side is separate
 * and needs no observer.
 */
#include "fsm/transition_trace.hpp"

#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include "base/overloaded.hpp"

namespace vp::fsm {
namespace {

// Written once at start-up and read on every transition afterwards, so readers
// take no lock: the owning pointer lives for the rest of the process and
// readers see it through an atomic raw pointer.
std::mutex g_slot_mutex;
std::shared_ptr<const TransitionObserver> g_slot_owner;
std::atomic<const TransitionObserver*> g_slot{nullptr};

}  // namespace

bool set_transition_observer(std::shared_ptr<const TransitionObserver> observer) {
  if (!observer) return false;
  std::lock_guard lock(g_slot_mutex);
  if (g_slot_owner) return false;
  g_slot_owner = std::move(observer);
  // The release store pairs with the acquire loads below: a thread that sees the pointer also sees
  // the finished observer. The owner is set first and not replaced later, so the raw pointer keeps
  // its target.
  g_slot.store(g_slot_owner.get(), std::memory_order_release);
  return true;
}

bool has_transition_observer() { return g_slot.load(std::memory_order_acquire) != nullptr; }

void notify_transition_observer(const MachineTraceEvent& event) {
  const TransitionObserver* observer = g_slot.load(std::memory_order_acquire);
  // The second test is for an installed but empty std::function, which fills the slot yet would
  // throw std::bad_function_call if called.
  if (observer != nullptr && *observer) (*observer)(event);
}

std::string describe(const MachineTraceEvent& event) {
  // There is no catch-all lambda, so a new event type in the variant needs its own line here.
  return std::visit(
      Overloaded{
          [](const trace::Started& e) { return fmt::format("Started {}: {}", e.fsm_id, e.state); },
          [](const trace::Stopping& e) {
            return fmt::format("Stopping {}: {} (source {})", e.fsm_id, e.state, e.source);
          },
          [](const trace::ExitingState& e) {
            return fmt::format("ExitingState {}: {} on {} (source {})", e.fsm_id, e.state, e.event,
                               e.source);
          },
          [](const trace::RunningActions& e) {
            return fmt::format("RunningActions {}: {} -{}-> {} (source {})", e.fsm_id, e.from,
                               e.event, e.to, e.source);
          },
          [](const trace::EnteringState& e) {
            return fmt::format("EnteringState {}: {} on {} (source {})", e.fsm_id, e.state, e.event,
                               e.source);
          },
          [](const trace::Transitioned& e) {
            if (e.event) {
              return fmt::format("Transitioned {}: {} -{}-> {} (source {})", e.fsm_id, e.from,
                                 *e.event, e.to, e.source);
            }
            return fmt::format("Transitioned {}: {} -> {} (source {})", e.fsm_id, e.from, e.to,
                               e.source);
          },
      },
      event);
}

}  // namespace vp::fsm
