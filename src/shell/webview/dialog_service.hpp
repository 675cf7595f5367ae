#pragma once
// The dialog service: native open, save, message and question dialogs for
// the page. A backend shows them where they belong (the GTK main thread) and
// answers through a callback, so no loop of the window ever waits on one.
//
//   open {title?, directory?, multiple?, filters?: [{name, extensions}], defaultPath?}
//        -> the chosen path, a list of paths with "multiple", null when cancelled
//   save {title?, filters?, defaultPath?}             -> the chosen path or null
//   message {message, title?, kind?, okLabel?}        -> null once it is closed
//   ask {message, title?, kind?, okLabel?, cancelLabel?}     -> true for yes
//   confirm {message, title?, kind?, okLabel?, cancelLabel?} -> true for OK
//
// What the user picks in an open or save dialog becomes reachable for the
// file-system commands and the asset protocol for the rest of the run: a
// picked folder with everything below it, a picked file by itself.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

enum class DialogKind { Open, Save, Message, Ask, Confirm };

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogRequest {
  DialogKind kind = DialogKind::Message;
  std::string window_label = "main";
  std::string title;
  std::string message;
  std::string level = "info";  // "info", "warning" or "error"
  std::string ok_label;
  std::string cancel_label;
  bool directory = false;
  bool multiple = false;
  std::vector<DialogFilter> filters;
  std::string default_path;
};

// The chosen paths (none: cancelled); for a question, whether it was accepted.
struct DialogAnswer {
  std::vector<std::filesystem::path> paths;
  bool accepted = false;
};

using DialogDone = std::function<void(DialogAnswer)>;

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // Shows the dialog and returns at once; `done` runs once, on any thread.
  virtual void show(DialogRequest request, DialogDone done) = 0;
  // A command of the dialog service beyond the dialogs themselves (the page's
  // chooser, page_dialogs.hpp); none by default.
  virtual std::optional<Result<Json>> serve_command(const ServiceCall&) { return std::nullopt; }
};

// Answers dialogs from a queue, for tests and for the loopback backend, where
// no native dialog can be shown. An empty queue answers "cancelled".
class ScriptedDialogs : public DialogBackend {
 public:
  void show(DialogRequest request, DialogDone done) override;
  // null cancels, a text is one path, a list several, a boolean a question's answer.
  Status queue(const Json& answer);
  std::vector<DialogRequest> shown() const;

 private:
  mutable std::mutex mutex_;
  std::deque<DialogAnswer> answers_;
  std::vector<DialogRequest> shown_;
};

// The request a dialog command describes, or the refusal of its arguments.
Result<DialogRequest> dialog_request(std::string_view command, const Json& args);

void register_dialog_service(WebShell& shell, std::shared_ptr<DialogBackend> backend);

}  // namespace vp::shell::webview
