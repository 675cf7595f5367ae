#pragma once
// The descriptions of what the project, node, bind and asset commands answer,
// and of the records their arguments carry. Each agrees with the JSON form the
// core writes or reads: field names are the keys, in the same order; a key
// the core leaves out when it has no value is optional.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/types/type_model.hpp"

namespace vp::commands::types {

struct CommandReplyDesc {
  std::string name;
  TypeDesc result;  // what the call resolves with; failures are texts
};

// One reply per command of the two families, in the command table's order,
// registering every named type reached in `types`.
std::vector<CommandReplyDesc> collect_family_replies(TypeCollection& types);

// The description of a record argument by its word in the command table
// ("ProjectBind"); none for a word no description covers.
std::optional<TypeDesc> named_argument_type(TypeCollection& types, std::string_view word);

// The subsystems whose commands are described: project, node and bind
// commands, and assets.
inline constexpr int kProjectCommandsSubsystem = 8;
inline constexpr int kAssetCommandsSubsystem = 9;

}  // namespace vp::commands::types
