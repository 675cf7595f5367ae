/*
 * Gives each machine status its fixed text; a value outside the three enumerators passes the
 * switch and reads "Unstarted".
 */
#include "fsm/state_machine_handle.hpp"

namespace vp::fsm {

std::string_view machine_status_name(MachineStatus status) {
  switch (status) {
    case MachineStatus::Unstarted:
      return "Unstarted";
    case MachineStatus::Running:
      return "Running";
    case MachineStatus::Stopped:
      return "Stopped";
  }
  return "Unstarted";
}

}  // namespace vp::fsm
