#pragma once
// A behaviour tree's request for a machine event, and the sending end of the
// unbounded channel that carries such requests to the forwarder.

#include <string>

#include "runtime/channel.hpp"

namespace vp::workflow {

struct MachineRequest {
  std::string fsm_id;
  std::string event;
  std::string source;

  friend bool operator==(const MachineRequest&, const MachineRequest&) = default;
};

using MachineRequestSender = runtime::Sender<MachineRequest>;

}  // namespace vp::workflow
