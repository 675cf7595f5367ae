#pragma once
// What the project commands take from whoever registers them.

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.hpp"

namespace vp::commands {

struct ProjectCommandOptions {
  // New ids (nodes, assets, paragraphs, main binds) and the clock for the times
  // written; the system's own unless a test puts others in.
  std::function<std::string()> new_id;
  std::shared_ptr<const platform::Clock> clock;
};

}  // namespace vp::commands
