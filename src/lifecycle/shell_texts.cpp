/*
 * Builds the shared message texts and reads the menu language, which is copied out under its lock.
 */
#include "lifecycle/shell_texts.hpp"

#include "base/os_error.hpp"

namespace vp::lifecycle {

std::string current_lang(LangState& state) {
  auto guard = state.lang.lock();
  if (!guard) return std::string(kDefaultLang);
  // The first dereference reaches the guard, the second the string, which is copied before the
  // guard lets go.
  return **guard;
}

std::string format_lock_error(std::string_view error) {
  return "Could not acquire project lock: " + std::string(error);
}

std::string format_error_text(std::string_view reader_error) {
  return "Error deserializing KvzIrNode: " + std::string(reader_error);
}

std::string error_to_string(const std::error_code& error) { return os_error_text(error); }

std::string default_node_title() { return "Untitled Node"; }

}  // namespace vp::lifecycle
