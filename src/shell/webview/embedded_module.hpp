#pragma once
// A shared module the program carries inside itself (the window backend, the
// loopback backend), loaded from memory when it is first needed so that the
// libraries behind it are bound only by the runs that use them.

#include <span>
#include <string_view>

#include "base/result.hpp"

namespace vp::shell::webview {

// Loads the module whose bytes are `module` (nothing is written to disk) and
// returns its entry point `entry`. Every symbol is bound at once, so a module
// that does not fit the program fails here with a clear text instead of later
// in the middle of a call; its references to the rest of the program are
// bound to the executable's own symbols. The module stays loaded until the
// process ends. `what` names the module in the texts ("window module").
Result<void*> load_embedded_module(std::span<const unsigned char> module, std::string_view what,
                                   const char* entry);

}  // namespace vp::shell::webview
