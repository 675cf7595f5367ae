#pragma once
// The native message dialog as the error dialog needs it. The window shell
// provides the real service; it hands the dialog to the main thread and
// returns without waiting for the user.

#include <string>
#include <string_view>

#include "logging/error_code.hpp"

namespace vp::logging {

enum class MessageDialogKind { Info, Warning, Error };

class DialogService {
 public:
  virtual ~DialogService() = default;

  // Shows a message dialog with the service's default buttons (a single OK).
  // Must not block until the dialog is closed; a failure to show it is the
  // service's to swallow.
  virtual void show_message(std::string title, std::string text, MessageDialogKind kind) = 0;
};

// Title "Error [E2003]", text "<message>\n\n(Code: E2003)", error kind. The
// words are fixed English whatever the interface language.
void show_error_dialog(DialogService& dialogs, ErrorCode code, std::string_view message);

}  // namespace vp::logging
