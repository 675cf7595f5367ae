#pragma once
// The TypeScript declarations of the interface's command boundary, rendered
// from the core's own descriptions: one declaration per named record and
// enumeration, the signatures of the described commands, the replies of the
// project, node, bind and asset commands, the names of every command and the
// argument object each one reads.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/types/described_types.hpp"
#include "commands/types/family_types.hpp"
#include "commands/types/type_model.hpp"

namespace vp::commands::types {

// Everything the declarations are rendered from, in one collection.
struct CommandBoundary {
  TypeCollection types;
  std::vector<CommandSignature> signatures;  // the binding export's ten
  std::vector<CommandReplyDesc> replies;     // the project, node, bind and asset families
  std::map<std::string, TypeDesc, std::less<>> named_arguments;  // by table word
};
CommandBoundary describe_command_boundary();

std::string render_typescript(const CommandBoundary& boundary);

// The whole file as the build writes it into the interface's sources.
std::string command_types_file();

}  // namespace vp::commands::types
