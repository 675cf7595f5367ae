#pragma once
// The interface's machine commands. Each reads its arguments from the call's
// JSON object (camelCase keys, refused with the kit's "invalid args `key` for
// command `name`: ..." text before anything runs), does one thing with the
// manager, and answers a JSON value or a rejection text.

#include "base/json.hpp"
#include "base/result.hpp"

namespace vp::workflow {

class FsmManager;

// `fsmId` -> the machine's current-state text as a JSON string; "not found"
// when no machine has exactly that id.
Result<json::Json> get_fsm_state(const json::Json& args, const FsmManager& manager);

// `fsmId` -> the machine's definition record; "FSM <id> not found".
Result<json::Json> get_fsm_definition(const json::Json& args, const FsmManager& manager);

// `fsmId`, `event`, optional `source` ("UI" when absent or null; an empty text
// is kept) -> null once the command is in the actor's queue, waiting while the
// queue is full; "channel closed" when the actor is gone. Neither the id nor
// the event is checked here.
Result<json::Json> send_fsm_event(const json::Json& args, const FsmManager& manager);

// `fsmId` -> the machine's telemetry line as a JSON string; null when no
// machine has the id. Never rejects once the arguments are read.
Result<json::Json> get_fsm_telemetry(const json::Json& args, const FsmManager& manager);

}  // namespace vp::workflow
