#pragma once
// The writing-rhythm commands. Each reaches the shared WritingRhythmManager
// as the state `state`; wr_push_key and wr_push_keys also read the editor
// machine, and only count keys while it is in Text.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "commands/dispatcher/dispatcher.hpp"

namespace vp::commands {

// wr_push_key, wr_push_keys, wr_push_event, wr_init_project, wr_get_history, wr_flush,
// wr_reset and wr_get_status.
Status register_rhythm_commands(Dispatcher& dispatcher);

// The refusal of a batch above the limit, naming the command that was sent
// (wr_push_key's count or wr_push_keys' presses).
std::string too_many_keys(std::string_view command, long long count);

}  // namespace vp::commands
