#pragma once
// The project lock as a condition of writing: a program that could not lock
// a project (another one holds it) must not change its files, whatever its
// page goes on to ask.

#include <span>
#include <string_view>

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"

namespace vp::commands {

// The commands that write the open project's files. Creating a project and
// the sample are not among them: each writes a folder of its own making, and
// the sample takes its lock itself.
std::span<const std::string_view> project_writing_commands();

// Refuses each of those commands unless this process holds the lock of the
// open project, with the text the lock attempt failed with. Without a lock
// manager (tools, tests) or an open project, nothing is refused here.
Status guard_project_writes(Dispatcher& dispatcher);

}  // namespace vp::commands
