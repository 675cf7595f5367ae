/*
 * Answers a request for background aggregation with a fixed text once its payload names a project,
 * and registers that answer with the dispatcher. No work is started here.
 */
#include "commands/background/background_commands.hpp"

namespace vp::commands {

Result<Json> background_run_aggregation(const Json& payload) {
  if (payload.is_object()) {
    auto it = payload.find("project_id");
    // The type is checked but not the content: an empty text passes, the number 42 does not.
    if (it != payload.end() && it->is_string()) return Json("aggregation_queued");
  }
  return fail("project_id required");
}

Status register_background_commands(Dispatcher& dispatcher) {
  return dispatcher.add("background_run_aggregation",
                        [](const CommandArgs& a, CommandContext&) -> Result<Json> {
                          auto payload = a.get<Json>("payload");
                          if (!payload) return fail(payload.error());
                          return background_run_aggregation(*payload);
                        });
}

}  // namespace vp::commands
