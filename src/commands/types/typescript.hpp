#pragma once
// The TypeScript declarations of the interface's command boundary, rendered
// from the core's own descriptions: one declaration per named record and
// enumeration, the signatures of the described commands, the names of every
// command and the argument object each one reads.

#include <string>
#include <vector>

#include "commands/types/described_types.hpp"
#include "commands/types/type_model.hpp"

namespace vp::commands::types {

std::string render_typescript(const TypeCollection& types,
                              const std::vector<CommandSignature>& signatures);

// The whole file as the build writes it into the interface's sources.
std::string command_types_file();

}  // namespace vp::commands::types
