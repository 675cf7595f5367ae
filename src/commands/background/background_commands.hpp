#pragma once
// background_run_aggregation: the interface's request for an aggregation in
// the background. The activity panel's own tree does the aggregation; the
// command only checks its argument and acknowledges.

#include "base/json.hpp"
#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"

namespace vp::commands {

// "aggregation_queued" for {"project_id": <text>}, else "project_id required".
Result<Json> background_run_aggregation(const Json& payload);

Status register_background_commands(Dispatcher& dispatcher);

}  // namespace vp::commands
