#pragma once
// The labels of the program's windows, as the shell gives them to the calls
// of their pages. The state-machine debugger is a diagnostic window that only
// looks: the shell and the command dispatcher let its calls read and nothing
// else, so a fault in that page (or a page that pretends to be it) cannot
// touch a project, the settings or a file.

#include <string_view>

namespace vp {

// A debugger window's label: this, then the milliseconds since 1970 when it
// was opened (several may be open at once).
inline constexpr std::string_view kDebuggerWindowPrefix = "fsm-debug-";

inline bool is_debugger_window(std::string_view label) {
  return label.starts_with(kDebuggerWindowPrefix);
}

}  // namespace vp
