/*
 * Fits one code text into both the title and the body of an error message and passes them to the
 * service.
 */
#include "logging/error_dialog.hpp"

#include <fmt/format.h>

namespace vp::logging {

void show_error_dialog(DialogService& dialogs, ErrorCode code, std::string_view message) {
  const std::string_view code_text = error_code_text(code);
  dialogs.show_message(fmt::format("Error [{}]", code_text),
                       fmt::format("{}\n\n(Code: {})", message, code_text),
                       MessageDialogKind::Error);
}

}  // namespace vp::logging
