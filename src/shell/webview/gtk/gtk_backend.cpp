/*
 * Shows the program's page in GTK windows with WebKit views and ties it to the shell. init
 * prepares the web context, its schemes and the configured windows; run then turns the main loop
 * until the last window is gone or a posted quit ends it. Requests for the page's files are
 * answered from the shell, while messages from a page go through on_view_message and
 * handle_message to a worker pool, and their answers return to the window thread through post.
 * Impl holds the shared state, and the signal handlers keep its plain address.
 */
#include "shell/webview/gtk/gtk_backend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/json_kit.hpp"
#include "base/window_labels.hpp"
#include "runtime/task_pool.hpp"
#include "shell/webview/builtin_services.hpp"
#include "shell/webview/gtk/gtk_menu.hpp"
#include "shell/webview/gtk/page_script.hpp"
#include "shell/webview/serving.hpp"
#include "shell/webview/web_painting.hpp"
#include "shell/webview/window_icon.hpp"

namespace vp::shell::webview {

namespace {

// Returning G_SOURCE_REMOVE makes the source run once. The function object is not freed here but
// by drop_posted, which GLib calls when it lets go of the source.
gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A JavaScript text literal of any text: JSON's string form is one.
std::string js_string(std::string_view text) { return json::to_compact(Json(std::string(text))); }

}  // namespace

// The widget pointers are borrowed: GTK owns the window and the view inside it, and on_destroy
// erases this entry when the window goes. The two flags hold the last state that on_state was
// told.
struct Window {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool maximized = false;
  bool fullscreen = false;
};

// Signal handlers, scheme callbacks and posted functions carry a bare pointer to this object, so
// it must stay at one address while they can run.
struct GtkBackend::Impl : EventSink {
  Impl(WebShell& s, GtkBackendOptions o) : shell(s), options(o) {}

  WebShell& shell;
  GtkBackendOptions options;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  // std::less<> allows a lookup by string_view without building a std::string first.
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  WindowEventHandler event_handler;
  // Commands are started here so that a slow start does not hold up the window thread.
  runtime::TaskPool workers{4};
  int exit_code = 0;
  std::string origin;  // "vp://localhost"
  GtkMenuBarHost menu;
  // Guards menu_handler, which set_menu_event_handler replaces and menu_event copies.
  std::mutex menu_mutex;
  MenuEventHandler menu_handler;

  Window* find(std::string_view label) const {
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }

  Window* find_by_view(WebKitWebView* view) const {
    for (const auto& [label, w] : windows) {
      if (w->view == view) return w.get();
    }
    return nullptr;
  }

  // ---- The custom scheme.
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = self->origin;
    std::string target = uri.starts_with(prefix) ? uri.substr(prefix.size()) : std::string();
    auto served = self->shell.serve(target, self->origin);
    if (!served) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The body moves to the heap because WebKit reads the stream after this function has returned.
    // GBytes points into the string without copying it, and its free function deletes the string
    // with the last reference.
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : served->headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes ownership of the headers, so they are not released below with the other
    // objects.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // ---- The asset protocol: local files inside the allowed roots, for our
  // own page only; the file is streamed, not read whole.
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = std::string(kAssetScheme) + "://localhost";
    AssetAnswer answer;
    // 403 is the starting answer and stands unless the request comes from a view showing our page
    // and names the expected host. The view can be null, so it is tested before it is used.
    answer.status = 403;
    if (view != nullptr && self->page_is_ours(view) && uri.starts_with(prefix)) {
      answer = self->shell.serve_asset(request_file_path(uri.substr(prefix.size())));
    }
    GInputStream* stream = nullptr;
    gint64 size = 0;
    if (answer.status == 200) {
      GFile* file = g_file_new_for_path(answer.file.c_str());
      GError* error = nullptr;
      GFileInputStream* opened = g_file_read(file, nullptr, &error);
      // The size is asked of the opened stream and not of the path, so that it belongs to the very
      // file being sent, even if the path is replaced in between.
      GFileInfo* info = opened != nullptr
                            ? g_file_input_stream_query_info(opened, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                             nullptr, nullptr)
                            : nullptr;
      if (info != nullptr) {
        size = g_file_info_get_size(info);
        g_object_unref(info);
      }
      g_object_unref(file);
      if (opened == nullptr) {
        answer.status = 404;
        // The message is copied into the answer before the GError that owns it is freed.
        answer.error = error != nullptr ? error->message : "unreadable";
        if (error != nullptr) g_error_free(error);
      } else {
        stream = G_INPUT_STREAM(opened);
      }
    }
    // All refusals and failures meet here: with no file stream, the error text becomes the body,
    // and size and content type are set to match it.
    if (stream == nullptr) {
      GBytes* text = g_bytes_new(answer.error.data(), answer.error.size());
      stream = g_memory_input_stream_new_from_bytes(text);
      size = static_cast<gint64>(answer.error.size());
      g_bytes_unref(text);
      answer.content_type = "text/plain; charset=utf-8";
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  // ---- Calls and events from a page.
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply,
                      const CallContext& context) {
    // Takes one message from a page, a JSON text with a "kind" of "invoke" or "emit", and hands
    // the work to a worker. The reply is given later through `finish`, except for a malformed
    // message, which is answered at once, before any references are taken.
    Impl* self = this;
    gchar* raw = jsc_value_to_string(message);
    const std::string text = raw != nullptr ? raw : "";
    g_free(raw);
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object() || !parsed->contains("kind")) {
      webkit_script_message_reply_return_error_message(reply, "Malformed message from the page");
      return;
    }
    const Json request = std::move(*parsed);
    const std::string kind = request.value("kind", "");
    JSCContext* js = jsc_value_get_context(message);
    // The command may finish long after this function returns, so both objects get a reference of
    // their own. The function posted by `finish` gives the two references back, which is why
    // `finish` must be called exactly once per message: a second call would release them twice,
    // and no call would leak them and leave the page waiting.
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    // The reply's text is written (or taken as its command wrote it) on the
    // thread that finished the command, not on the window's.
    auto finish = [js, reply](std::expected<json::Reply, std::string> answer) {
      std::expected<std::string, std::string> outcome =
          answer ? std::expected<std::string, std::string>(std::move(*answer).take_text())
                 : std::unexpected(std::move(answer.error()));
      // The script value and the reply are touched on the window thread only, so the finished text
      // travels there by post.
      GtkBackend::post([js, reply, outcome = std::move(outcome)] {
        if (outcome) {
          JSCValue* value = jsc_value_new_string(js, outcome->c_str());
          webkit_script_message_reply_return_value(reply, value);
          g_object_unref(value);
        } else {
          webkit_script_message_reply_return_error_message(reply, outcome.error().c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    };
    if (kind == "invoke") {
      const std::string name = request.value("name", "");
      Json args = request.contains("args") ? request["args"] : Json::object();
      // A worker only starts the call: a command that waits for the core
      // answers later through `finish` and holds no worker meanwhile.
      self->workers.spawn([self, name, args = std::move(args), context, finish] {
        self->shell.call_async(name, args, context, finish);
      });
    } else if (kind == "emit") {
      const std::string event = request.value("event", "");
      Json payload = request.contains("payload") ? request["payload"] : Json();
      self->workers.spawn([self, event, payload = std::move(payload), context, finish] {
        self->shell.page_event(event, payload, context);
        // An event has no result, but the page still gets a null answer so that its call
        // completes.
        finish(Json());
      });
    } else {
      finish(std::unexpected(fmt::format("Unknown message kind `{}`", kind)));
    }
  }

  // The script is built on the calling thread, and the windows are visited on the window thread.
  // An empty label means all windows. For the event "tick" with payload 1 the script ends in
  // dispatch("tick", 1); the test in front of it makes the script do nothing in a page without the
  // shell object.
  void deliver(std::string_view window_label, std::string_view event,
               const Json& payload) override {
    std::string script = fmt::format("window.__VP_SHELL__ && window.__VP_SHELL__.dispatch({}, {});",
                                     js_string(event), json::to_compact(payload));
    GtkBackend::post([this, label = std::string(window_label), script = std::move(script)] {
      for (const auto& [name, w] : windows) {
        if (!label.empty() && name != label) continue;
        // Checked at the moment of delivery, because a view may have no address yet.
        if (!page_is_ours(w->view)) continue;
        webkit_web_view_evaluate_javascript(w->view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      }
    });
  }

  bool page_is_ours(WebKitWebView* view) const {
    const gchar* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && std::string_view(uri).starts_with(origin + "/");
  }

  // ---- Window events.
  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    // TRUE stops GTK's own handling and keeps the window, for when the event handler has taken the
    // request over. FALSE lets GTK destroy the window, which leads to on_destroy.
    auto* self = static_cast<Impl*>(data);
    for (const auto& [label, w] : self->windows) {
      if (w->window != widget) continue;
      if (self->event_handler && self->event_handler({label, WindowEventKind::CloseRequested})) {
        return TRUE;
      }
      return FALSE;
    }
    return FALSE;
  }

  // The page or a driver asked to close the view: the same request as the
  // window manager's close of its window.
  static void on_view_close(WebKitWebView* view, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Window* w = self->find_by_view(view);
    if (w == nullptr) return;
    if (self->event_handler && self->event_handler({w->label, WindowEventKind::CloseRequested})) {
      return;
    }
    // Unlike with "delete-event", GTK does not destroy the window after this signal, so it is done
    // here when no handler took the request.
    gtk_widget_destroy(w->window);
  }

  static void on_destroy(GtkWidget* widget, gpointer data) {
    // The entry is erased before the handler hears of it, so the handler no longer finds the
    // window; the label is copied first because erasing frees the original. The menu's pointers
    // are cleared because its widgets go with the window. When no window is left, the main loop
    // ends.
    auto* self = static_cast<Impl*>(data);
    for (auto it = self->windows.begin(); it != self->windows.end(); ++it) {
      if (it->second->window != widget) continue;
      const std::string label = it->first;
      if (self->menu.window == widget) {
        self->menu.window = nullptr;
        self->menu.bar = nullptr;
      }
      self->windows.erase(it);
      if (self->event_handler) self->event_handler({label, WindowEventKind::Destroyed});
      break;
    }
    if (self->windows.empty()) gtk_main_quit();
  }

  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (const auto& [label, w] : self->windows) {
      if (w->window != widget) continue;
      // The event carries the complete new state, so both flags are set afresh each time, also
      // when only one has changed.
      w->maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
      w->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }
    return FALSE;
  }

  // Calls are attributed to the window whose view sent them: each view has
  // its own content manager, so the handler knows its window.
  struct HandlerData {
    // The window is kept by label and not by pointer: the view is made before its window enters
    // the map, and the window may be gone when a message arrives.
    Impl* impl;
    std::string label;
  };

  static gboolean on_view_message(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer data) {
    auto* handler = static_cast<HandlerData*>(data);
    Impl* self = handler->impl;
    // A window that is no longer in the map gives a null pointer here, and the call then counts as
    // not coming from our page.
    Window* w = self->find(handler->label);
    // A page from anywhere else would get no grant, should it ever load.
    self->handle_message(message, reply,
                         CallContext{handler->label, w != nullptr && self->page_is_ours(w->view)});
    return TRUE;
  }

  // Navigation never leaves the embedded page: other addresses go to the
  // system's browser through the opener's rules, never into the window.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (uri.starts_with(self->origin + "/") || uri == "about:blank")) {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  WebKitWebView* make_view(const std::string& label) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // WebKit expects this list to end with a null pointer. The pattern is written out while
    // `origin` comes from the configuration, so the two must name the same address, or the page
    // script is not put into the page.
    const char* allow[] = {"vp://localhost/*", nullptr};
    const std::string source(kPageScript);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    // The detail after the two colons in the signal name below is the handler's name, so
    // kMessageHandler and that text have to agree for messages to arrive.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, std::string(kMessageHandler).c_str(), nullptr);
    // The signal connection owns this object: the notifier passed along deletes it when the
    // connection ends with the content manager.
    auto* handler = new HandlerData{this, label};
    g_signal_connect_data(
        manager, "script-message-with-reply-received::vp", G_CALLBACK(on_view_message), handler,
        [](gpointer p, GClosure*) { delete static_cast<HandlerData*>(p); }, GConnectFlags(0));
    // A driver sees the debugger windows too, so that a test can follow one
    // the menu opens.
    const bool automated = options.automation && (label == "main" || is_debugger_window(label));
    // These three properties can be set only while the view is being constructed, hence
    // g_object_new and not setters afterwards.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", manager,
                                              "is-controlled-by-automation", automated, nullptr));
    // The view holds its own reference to the manager, so ours is dropped.
    g_object_unref(manager);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
    return view;
  }

  // Builds the widgets, connects the signals and then starts loading, so the handlers are in place
  // before the page begins. The configured sizes are converted to whole pixels for GTK.
  Status make_window(const WindowConfig& config) {
    auto w = std::make_unique<Window>();
    w->label = config.label;
    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w->window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w->window), static_cast<int>(config.width),
                                static_cast<int>(config.height));
    gtk_window_set_resizable(GTK_WINDOW(w->window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(w->window), config.decorations);
    if (config.min_width > 0 || config.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(config.min_width);
      hints.min_height = static_cast<int>(config.min_height);
      gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    w->view = make_view(config.label);
    if (config.label == "main") {
      // The application menu lives in the main window, above the page; it
      // stays hidden until the core installs its first menu.
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      // The backend keeps plain pointers to the window and the bar; on_destroy clears them when
      // the main window goes.
      menu.window = w->window;
      menu.bar = gtk_menu_bar_new();
      gtk_box_pack_start(GTK_BOX(box), menu.bar, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(w->window), box);
      gtk_widget_show(box);
    } else {
      gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
    }
    // Showing a container does not show its children, so the view is shown here even if the window
    // stays hidden. A later show of the window alone is then enough, and the menu bar is not
    // revealed by accident.
    gtk_widget_show(GTK_WIDGET(w->view));
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(on_state), this);
    std::string url = config.url;
    if (!url.starts_with("/")) url.insert(url.begin(), '/');
    webkit_web_view_load_uri(w->view, (origin + url).c_str());
    if (config.visible) gtk_widget_show(w->window);
    // emplace does not replace an existing entry, so the label has to be new. open_window checks
    // this before it comes here.
    windows.emplace(config.label, std::move(w));
    return {};
  }

  // ---- The menu bar.
  Window* focused() const {
    // If none of our windows is active, the main window stands in; the result is null when that is
    // gone as well.
    for (const auto& [label, w] : windows) {
      if (gtk_window_is_active(GTK_WINDOW(w->window))) return w.get();
    }
    return find("main");
  }

  // A close asked for from the menu is the same request as the window
  // manager's.
  void request_close(Window* w) {
    // A null window is accepted, because Quit passes whatever the lookup of "main" gives.
    if (w == nullptr) return;
    if (event_handler && event_handler({w->label, WindowEventKind::CloseRequested})) return;
    gtk_widget_destroy(w->window);
  }

  void predefined(PredefinedItem kind) {
    Window* w = focused();
    if (w == nullptr) return;
    // Items with an editing command go to the page's view, where WebKit applies them to the
    // current selection or field. The others act on the window in the switch below.
    if (const char* command = GtkMenuBarHost::editing_command_of(kind)) {
      webkit_web_view_execute_editing_command(w->view, command);
      return;
    }
    switch (kind) {
      case PredefinedItem::About:
        gtk_show_about_dialog(GTK_WINDOW(w->window), "program-name",
                              shell.config().product_name.c_str(), nullptr);
        break;
      case PredefinedItem::Quit:
        // Quit is a close request for the main window, whichever window is focused, so the event
        // handler can take it over as it can any other close.
        request_close(find("main"));
        break;
      case PredefinedItem::CloseWindow:
        request_close(w);
        break;
      case PredefinedItem::FullScreen:
        if (w->fullscreen) {
          gtk_window_unfullscreen(GTK_WINDOW(w->window));
        } else {
          gtk_window_fullscreen(GTK_WINDOW(w->window));
        }
        break;
      case PredefinedItem::Minimize:
        gtk_window_iconify(GTK_WINDOW(w->window));
        break;
      default:
        break;
    }
  }

  void menu_event(const std::string& id) {
    MenuEventHandler handler;
    {
      // The handler is copied under the lock and called after it is released, so that it may set a
      // new handler itself without blocking on this mutex.
      std::lock_guard lock(menu_mutex);
      handler = menu_handler;
    }
    if (handler) handler(id);
  }

  // Automation only: {"open": [labels from the bar down], "shot": png path,
  // "activate": id}. The submenus open, a picture of the screen is taken
  // once they have drawn, then the item's own activate signal fires, as a
  // click would fire it.
  void automate_menu(const Json& request) {
    std::vector<std::string> labels;
    if (request.contains("open") && request["open"].is_array()) {
      for (const auto& label : request["open"]) {
        if (label.is_string()) labels.push_back(label.get<std::string>());
      }
    }
    std::string shot = request.value("shot", "");
    std::string activate = request.value("activate", "");
    menu.open_path(labels);
    // The rest runs from a timer 600 ms later, which gives the opened submenus time to draw. The
    // function lives on the heap because this method returns first, and drop_posted frees it after
    // the run.
    auto* next = new std::function<void()>([this, shot, activate] {
      if (!shot.empty()) {
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                        gdk_window_get_height(root));
        if (picture != nullptr) {
          gdk_pixbuf_save(picture, shot.c_str(), "png", nullptr, nullptr);
          g_object_unref(picture);
        }
      }
      // The item is looked up before the menus close and activated after that. An empty or unknown
      // id gives null, and then nothing is activated.
      GtkWidget* item = activate.empty() ? nullptr : menu.find_item(nullptr, activate);
      menu.close_menus();
      if (item != nullptr) gtk_menu_item_activate(GTK_MENU_ITEM(item));
    });
    g_timeout_add_full(G_PRIORITY_DEFAULT, 600, &run_posted, next, &drop_posted);
  }

  // WebKitWebDriver drives the main window's view.
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    // The driver gets the view that is already on screen and not a new one, or null when the main
    // window is gone.
    auto* self = static_cast<Impl*>(data);
    Window* main = self->find("main");
    return main != nullptr ? main->view : nullptr;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->shell.config().product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
  }
};

GtkBackend::GtkBackend(WebShell& shell, GtkBackendOptions options)
    : impl_(std::make_unique<Impl>(shell, options)) {}

// The sink is removed first, so the shell stops handing events to an object about to go. The pool
// is then shut down while the rest of Impl still exists, because its jobs use it.
GtkBackend::~GtkBackend() {
  impl_->shell.remove_sink(impl_.get());
  impl_->workers.shutdown(runtime::ShutdownMode::drain);
}

// The order matters: GTK has to be initialized before other GTK calls, the painting choice comes
// before the web context, and the schemes are registered before the windows, since make_window
// starts loading at once. The first window that cannot be made ends the setup with its error.
Status GtkBackend::init(int& argc, char**& argv) {
  if (!gtk_init_check(&argc, &argv)) return fail("No display is available for the window");
  // Every window that names no icon of its own (the main window, the
  // debugger) shows the application's logo. The pixels live as long as the
  // process, so the image borrows them.
  const WindowIconPixels& icon = default_window_icon();
  // Pixels are four bytes each, red, green, blue and alpha, so a row takes the icon's width times
  // 4. The null free function leaves the memory alone when the image is released.
  GdkPixbuf* logo =
      gdk_pixbuf_new_from_data(icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                               kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_default_icon(logo);
  g_object_unref(logo);
  Impl& impl = *impl_;
  impl.origin = impl.shell.config().page_origin();
  // The web processes take the environment they are started with.
  choose_web_painting();
  impl.context = webkit_web_context_new();
  const std::string scheme = impl.shell.config().scheme;
  webkit_web_context_register_uri_scheme(impl.context, scheme.c_str(), &Impl::on_scheme_request,
                                         &impl, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.context);
  // The page's own scheme counts as secure, and the one for local files is marked the same way
  // below, so that WebKit does not treat files shown in the page as mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (impl.shell.config().security.asset_protocol.enable) {
    const std::string asset(kAssetScheme);
    webkit_web_context_register_uri_scheme(impl.context, asset.c_str(), &Impl::on_asset_request,
                                           &impl, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, asset.c_str());
  }
  if (impl.options.automation) {
    webkit_web_context_set_automation_allowed(impl.context, TRUE);
    g_signal_connect(impl.context, "automation-started", G_CALLBACK(&Impl::on_automation_started),
                     &impl);
  }
  impl.shell.add_sink(&impl);
  impl.menu.on_custom = [&impl](const std::string& id) { impl.menu_event(id); };
  impl.menu.on_predefined = [&impl](PredefinedItem kind) { impl.predefined(kind); };
  if (impl.options.automation) {
    impl.shell.listen("vp-automation-menu", [&impl](const Json& request, const CallContext&) {
      // Events from a page are handled on a worker, while the menu belongs to the window thread.
      // The request is copied into the function because it runs after the listener may have
      // returned.
      post([&impl, request] { impl.automate_menu(request); });
    });
  }
  for (const WindowConfig& config : impl.shell.config().windows) {
    if (!config.create) continue;
    if (auto made = impl.make_window(config); !made) return made;
  }
  return {};
}

int GtkBackend::run() {
  // Blocks until gtk_main_quit is called, by on_destroy for the last window or by quit. In the
  // first case the code stays 0 unless quit has set another.
  gtk_main();
  return impl_->exit_code;
}

void GtkBackend::quit(int code) {
  post([this, code] {
    // Set before the loop is told to end, on the loop's own thread, so run reads the final value.
    impl_->exit_code = code;
    gtk_main_quit();
  });
}

void GtkBackend::set_window_event_handler(WindowEventHandler handler) {
  impl_->event_handler = std::move(handler);
}

void GtkBackend::clear_browsing_data() {
  post([this] {
    // Before init there is no context and so nothing to clear.
    if (impl_->context == nullptr) return;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(impl_->context);
    // A time span of 0 covers data of any age. The clearing goes on in the background, and with no
    // callback given its end is not reported.
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
  });
}

void GtkBackend::post(std::function<void()> fn) {
  // On a thread that already owns the main context GLib runs the function at once, before post
  // returns; from another thread, with the loop running, it is queued. Callers must therefore not
  // rely on it being delayed, nor hold a lock that the function needs.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &run_posted,
                             new std::function<void()>(std::move(fn)), &drop_posted);
}

void GtkBackend::post_and_wait(const std::function<void()>& fn) {
  // On the window thread the function runs directly, with no locking or waiting.
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  // Capturing by reference works here because this function does not return before `done` is set.
  // The notification is sent with the mutex held, so the waiter cannot return and destroy the
  // condition variable while it is still in use.
  post([&] {
    fn();
    std::lock_guard lock(mutex);
    done = true;
    done_cv.notify_one();
  });
  std::unique_lock lock(mutex);
  // The predicate covers both a wake-up without cause and a function that finished before the wait
  // began.
  done_cv.wait(lock, [&] { return done; });
}

bool GtkBackend::has_window(std::string_view label) const { return impl_->find(label) != nullptr; }

void GtkBackend::show(std::string_view label) {
  if (Window* w = impl_->find(label)) {
    gtk_widget_show(w->window);
    gtk_window_present(GTK_WINDOW(w->window));
  }
}

void GtkBackend::set_title(std::string_view label, std::string_view title) {
  // The view need not end with a zero byte, so GTK gets a std::string copy, which it copies again
  // for itself. An unknown label changes nothing.
  if (Window* w = impl_->find(label))
    gtk_window_set_title(GTK_WINDOW(w->window), std::string(title).c_str());
}

std::string GtkBackend::title(std::string_view label) const {
  Window* w = impl_->find(label);
  // An unknown window and a window without a title both end as the empty string.
  const gchar* t = w != nullptr ? gtk_window_get_title(GTK_WINDOW(w->window)) : nullptr;
  return t != nullptr ? t : "";
}

void GtkBackend::set_min_size(std::string_view label, int width, int height) {
  if (Window* w = impl_->find(label)) {
    GdkGeometry hints{};
    hints.min_width = width;
    hints.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
}

// An unknown label gives the default values. Position and size are in GTK's own units, the same
// that apply_geometry takes, and are not scaled as in work_area.
WindowGeometry GtkBackend::geometry(std::string_view label) const {
  WindowGeometry g;
  Window* w = impl_->find(label);
  if (w == nullptr) return g;
  gtk_window_get_position(GTK_WINDOW(w->window), &g.x, &g.y);
  gtk_window_get_size(GTK_WINDOW(w->window), &g.width, &g.height);
  g.maximized = w->maximized;
  g.fullscreen = w->fullscreen;
  g.decorations = gtk_window_get_decorated(GTK_WINDOW(w->window));
  g.visible = gtk_widget_get_visible(w->window);
  return g;
}

void GtkBackend::apply_geometry(std::string_view label, const WindowGeometry& g) {
  Window* w = impl_->find(label);
  if (w == nullptr) return;
  // A size of zero or less is skipped, which leaves the window as large as it is. Size and
  // position are set before maximizing, so that they are what the window can go back to. False
  // flags leave the state alone: nothing here unmaximizes or leaves full screen.
  if (g.width > 0 && g.height > 0) gtk_window_resize(GTK_WINDOW(w->window), g.width, g.height);
  gtk_window_move(GTK_WINDOW(w->window), g.x, g.y);
  gtk_window_set_decorated(GTK_WINDOW(w->window), g.decorations);
  if (g.maximized) gtk_window_maximize(GTK_WINDOW(w->window));
  if (g.fullscreen) gtk_window_fullscreen(GTK_WINDOW(w->window));
}

void GtkBackend::maximize(std::string_view label, bool on) {
  if (Window* w = impl_->find(label)) {
    if (on)
      gtk_window_maximize(GTK_WINDOW(w->window));
    else
      gtk_window_unmaximize(GTK_WINDOW(w->window));
  }
}

void GtkBackend::destroy(std::string_view label) {
  // Destroying runs on_destroy, which erases the entry, so `w` must not be used after this call.
  if (Window* w = impl_->find(label)) gtk_widget_destroy(w->window);
}

void* GtkBackend::native_window(std::string_view label) const {
  Window* w = impl_->find(label);
  // The pointer is the GtkWidget itself, still owned by GTK and valid until the window is
  // destroyed.
  return w != nullptr ? w->window : nullptr;
}

double GtkBackend::scale_factor(std::string_view label) const {
  Window* w = impl_->find(label);
  return w != nullptr ? gtk_widget_get_scale_factor(w->window) : 1.0;
}

std::optional<ScreenRect> GtkBackend::work_area(std::string_view label) const {
  Window* w = impl_->find(label);
  if (w == nullptr) return std::nullopt;
  GdkWindow* native = gtk_widget_get_window(w->window);
  GdkDisplay* display = gtk_widget_get_display(w->window);
  // A window that was never realized has no GdkWindow yet, so the primary monitor is used. A
  // display may have none, and then there is no answer.
  GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native)
                                          : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // GTK reports the area in logical units, and the result is in device pixels: at scale 2, an area
  // of 1920 by 1040 becomes 3840 by 2080, and its origin is doubled too.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return ScreenRect{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
                    static_cast<std::uint32_t>(area.height * scale)};
}

void GtkBackend::set_size_and_position(std::string_view label, const ScreenRect& rect) {
  Window* w = impl_->find(label);
  if (w == nullptr) return;
  // The reverse of work_area: device pixels are divided by the scale, so 3840 at scale 2 becomes
  // 1920. Integer division drops the remainder, so 1001 becomes 500, and a size that comes out as
  // 0 is not applied.
  const int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
  const int width = static_cast<int>(rect.width / static_cast<std::uint32_t>(scale));
  const int height = static_cast<int>(rect.height / static_cast<std::uint32_t>(scale));
  if (width > 0 && height > 0) gtk_window_resize(GTK_WINDOW(w->window), width, height);
  gtk_window_move(GTK_WINDOW(w->window), rect.x / scale, rect.y / scale);
}

Result<Json> GtkBackend::open_window(const WindowConfig& config) {
  // Labels are the keys of the window map and the targets of events, so a second window with the
  // same one is refused.
  if (impl_->find(config.label) != nullptr) {
    return fail(fmt::format("A window `{}` is open already", config.label));
  }
  if (auto made = impl_->make_window(config); !made) return fail(made.error());
  return Json();
}

Status GtkBackend::install_menu(MenuBar menu) {
  // The menu is moved into the posted function because it may be installed after this call
  // returns. The status therefore says only that the work was handed over.
  post([this, menu = std::move(menu)] { impl_->menu.install(menu); });
  return {};
}

void GtkBackend::set_menu_event_handler(MenuEventHandler handler) {
  std::lock_guard lock(impl_->menu_mutex);
  impl_->menu_handler = std::move(handler);
}

Launcher desktop_launcher() {
  return [](const std::string& uri) -> Status {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
      // The message is copied before the GError that owns it is freed. GLib's error may be
      // missing, so there is a text to fall back on.
      std::string text = error != nullptr ? error->message : "unknown error";
      if (error != nullptr) g_error_free(error);
      return fail(fmt::format("Failed to open {}: {}", uri, text));
    }
    return {};
  };
}

}  // namespace vp::shell::webview
