// Native dialogs on GTK: file choosers for open and save, message dialogs
// for messages and questions. Each is created on the main thread, shown
// without a nested loop and answered from its response signal.

#include <gtk/gtk.h>

#include <memory>

#include "base/paths.hpp"
#include "shell/webview/gtk/gtk_backend.hpp"

namespace vp::shell::webview {

namespace {

// Turns a dialog request into a GTK dialog and its response into one call of the requester's
// callback. The request and callback travel together in a heap-allocated Pending: GtkDialogs::show
// creates it, the posted call picks a chooser or a message dialog by kind, and the pointer rides
// along as the signal's user data. The response handler takes ownership back, so the request stays
// readable while the dialog is up and is freed after the answer. Choosers answer through paths,
// message dialogs through accepted.
struct Pending {
  DialogRequest request;
  DialogDone done;
};

// Fills the paths only on accept; a cancelled or closed chooser answers with an empty list, which
// is how the receiver tells the two apart.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  DialogAnswer answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      answer.paths.emplace_back(static_cast<const char*>(f->data));
    }
    // GTK hands over both the list and its strings, so both are freed once copied.
    g_slist_free_full(files, g_free);
  }
  // A native chooser is a plain GObject and not a widget, so dropping the reference from its
  // creation takes the place of gtk_widget_destroy.
  g_object_unref(dialog);
  pending->done(std::move(answer));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  DialogAnswer answer;
  // Closing the dialog by Escape or the window manager arrives as another response code and so
  // counts as a refusal, just like No and Cancel.
  answer.accepted = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->done(std::move(answer));
}

void show_chooser(GtkWindow* parent, Pending* pending) {
  const DialogRequest& r = pending->request;
  const bool save = r.kind == DialogKind::Save;
  // Save wins over the directory flag, which only matters for an open request.
  const GtkFileChooserAction action = save          ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  // No labels of ours: GTK names the buttons in the user's language.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      r.title.empty() ? nullptr : r.title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, r.multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
  for (const DialogFilter& f : r.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // GTK matches glob patterns: "png" becomes "*.png", while "*" stays as it is, since "*.*"
      // would hide names without a dot.
      gtk_file_filter_add_pattern(filter, (ext == "*" ? std::string("*") : "*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (!r.default_path.empty()) {
    const std::filesystem::path given = path_from_utf8(r.default_path);
    std::error_code ec;
    // The error_code overload does not throw; a path that is missing or unreadable counts as no
    // directory and is handled as a file name below.
    if (std::filesystem::is_directory(given, ec)) {
      gtk_file_chooser_set_current_folder(chooser, given.c_str());
    } else if (save) {
      // Saving to "/home/u/a.txt" opens the folder "/home/u" with "a.txt" typed in; a bare "a.txt"
      // sets only the name and leaves the folder to GTK.
      if (given.has_parent_path() && given.is_absolute()) {
        gtk_file_chooser_set_current_folder(chooser, given.parent_path().c_str());
      }
      // The suggested name is display text and must be UTF-8, unlike the folder, which GTK takes
      // in the file system's encoding.
      gtk_file_chooser_set_current_name(chooser, path_to_utf8(given.filename()).c_str());
    } else if (given.is_absolute()) {
      gtk_file_chooser_set_filename(chooser, given.c_str());
    }
  }
  g_signal_connect(native, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void show_message(GtkWindow* parent, Pending* pending) {
  const DialogRequest& r = pending->request;
  // The level is tested before the kind, so a question with level "error" shows the error icon,
  // not the question mark.
  const GtkMessageType type = r.level == "error"              ? GTK_MESSAGE_ERROR
                              : r.level == "warning"          ? GTK_MESSAGE_WARNING
                              : r.kind == DialogKind::Message ? GTK_MESSAGE_INFO
                                                              : GTK_MESSAGE_QUESTION;
  // The page's labels, when it gives all a dialog needs; otherwise GTK's own,
  // which follow the user's language.
  const bool own_labels = r.kind == DialogKind::Message
                              ? !r.ok_label.empty()
                              : !r.ok_label.empty() && !r.cancel_label.empty();
  GtkButtonsType buttons = GTK_BUTTONS_NONE;
  if (!own_labels) {
    buttons = r.kind == DialogKind::Ask       ? GTK_BUTTONS_YES_NO
              : r.kind == DialogKind::Confirm ? GTK_BUTTONS_OK_CANCEL
                                              : GTK_BUTTONS_OK;
  }
  // The message goes through "%s" so that a percent sign in it is shown and not read as a format
  // directive.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
      "%s", r.message.c_str());
  if (own_labels) {
    const bool question = r.kind != DialogKind::Message;
    // These codes have to stay in step with on_message_response, which accepts only YES and OK:
    // custom labels change the text of a button, not its meaning.
    const gint yes = r.kind == DialogKind::Ask ? GTK_RESPONSE_YES : GTK_RESPONSE_OK;
    const gint no = r.kind == DialogKind::Ask ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL;
    if (question) gtk_dialog_add_button(GTK_DIALOG(dialog), r.cancel_label.c_str(), no);
    gtk_dialog_add_button(GTK_DIALOG(dialog), r.ok_label.c_str(), yes);
  }
  if (!r.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), r.title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
  gtk_widget_show(dialog);
}

class GtkDialogs : public DialogBackend {
 public:
  explicit GtkDialogs(GtkBackend& backend) : backend_(backend) {}

  void show(DialogRequest request, DialogDone done) override {
    // A raw pointer, because std::function needs a copyable callable and a captured unique_ptr
    // would make the lambda move-only.
    auto* pending = new Pending{std::move(request), std::move(done)};
    // Returns without waiting for the answer. The window lookup sits inside the posted call since
    // it is allowed on the main thread only.
    GtkBackend::post([this, pending] {
      auto* parent = static_cast<GtkWindow*>(backend_.native_window(pending->request.window_label));
      if (pending->request.kind == DialogKind::Open || pending->request.kind == DialogKind::Save) {
        show_chooser(parent, pending);
      } else {
        show_message(parent, pending);
      }
    });
  }

 private:
  GtkBackend& backend_;
};

}  // namespace

std::shared_ptr<DialogBackend> gtk_dialogs(GtkBackend& backend) {
  return std::make_shared<GtkDialogs>(backend);
}

}  // namespace vp::shell::webview
