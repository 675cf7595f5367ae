#pragma once
// A few commands that stand in for the program's dispatcher in the shell's
// own tests and demonstration: enough to show a call and an event travelling
// both ways.
//
//   ping {text}                 -> {"pong": text}
//   echo {...}                  -> the arguments
//   demo_emit {event, payload}  -> emits the event to every page, null
//   demo_last_page_event        -> the last payload of "demo-page-event" (null before)
//   demo_fail {text}            -> rejected with the text
//   demo_queue_dialog {answer}  -> queues the next dialog answer (with scripted
//                                  dialogs only; see ScriptedDialogs::queue)

#include <memory>

#include "shell/webview/dialog_service.hpp"
#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

// Installs the commands as the shell's command handler.
void install_demo_commands(WebShell& shell, std::shared_ptr<ScriptedDialogs> dialogs = nullptr);

}  // namespace vp::shell::webview
