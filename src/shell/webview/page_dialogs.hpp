#pragma once
// Dialogs answered by the page itself, for the loopback backend, where no
// native dialog can be shown: each dialog becomes the event
// "dialog-chooser-request" {id, kind, title, message, level, okLabel,
// cancelLabel, directory, multiple, filters, defaultPath} to the window that
// asked, and waits until the page answers it.
//
// The page's chooser lists folders through the dialog service:
//   chooser_list {path?}   -> {path, parent, entries: [{name, directory}]}
//   chooser_answer {id, paths?: [text], accepted?: bool} -> null
// Both are confined to the places the file-system commands may reach anyway:
// the user's home folder and the folders already picked. A listing shows the
// folders and, for a file dialog, the files its filters let through; hidden
// entries are left out. An answer is checked the same way before the dialog
// returns it (an open dialog's paths must exist and be folders or files as
// asked; a save dialog's folder must exist), so a page cannot widen the
// places by answering a path of its own.
//
// Only one dialog is open at a time: a new one cancels the one before, so a
// page that went away leaves no caller waiting for good.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/webview/dialog_service.hpp"

namespace vp::shell::webview {

using ChooserEmit = std::function<void(std::string_view window_label, const Json& payload)>;
// The user's home folder, none when it cannot be found.
using HomeFolder = std::function<std::optional<std::filesystem::path>()>;

class PageDialogs final : public DialogBackend {
 public:
  PageDialogs(ChooserEmit emit, HomeFolder home);

  void show(DialogRequest request, DialogDone done) override;
  // chooser_list and chooser_answer.
  std::optional<Result<Json>> serve_command(const ServiceCall& call) override;

  // The chooser's two commands; `picked` are the folders and files picked so far.
  Result<Json> list(const Json& args, const std::vector<std::filesystem::path>& picked) const;
  Result<Json> answer(const Json& args, const std::vector<std::filesystem::path>& picked);

 private:
  struct Pending {
    std::uint64_t id = 0;
    DialogRequest request;
    DialogDone done;
  };

  // The canonical form of `path` when it lies inside a permitted place.
  std::optional<std::filesystem::path> permitted(
      const std::filesystem::path& path, const std::vector<std::filesystem::path>& picked) const;

  ChooserEmit emit_;
  HomeFolder home_;
  std::mutex mutex_;
  std::optional<Pending> pending_;
  std::uint64_t next_id_ = 1;
};

}  // namespace vp::shell::webview
