#pragma once
// The descriptions of the records and enumerations the interface's commands
// pass, and the signatures of the commands whose results are records. Each
// description agrees with the JSON form in which the core writes or reads the
// type: field names are the keys, in the same order.

#include <string>
#include <vector>

#include "commands/types/type_model.hpp"

namespace vp::commands::types {

struct ArgumentDesc {
  std::string name;  // snake case; in lower camel case it is the argument key
  TypeDesc type;
};

struct CommandSignature {
  std::string name;
  bool asynchronous = false;
  std::vector<ArgumentDesc> arguments;  // request arguments only
  TypeDesc result;
  std::string doc;
};

// The ten signatures in their fixed order, registering every named type they
// reach in `types` at its first reference.
std::vector<CommandSignature> collect_command_signatures(TypeCollection& types);

// The list of search results that `cmd_search_project` answers.
TypeDesc search_result_list(TypeCollection& types);
// What `cmd_search_project_summary` answers: every matching node's count and
// the full results of some.
TypeDesc search_summary(TypeCollection& types);

// The camelCase key of a snake_case name ("chars_per_line" -> "charsPerLine").
std::string camel_key(std::string_view snake);

}  // namespace vp::commands::types
