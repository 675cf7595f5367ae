#pragma once
// The dispatcher as the web-view shell's command handler. The asynchronous
// form hands the command's one reply on when it comes, so the shell's thread
// is free while a command waits; the synchronous form waits for it (at once
// for a synchronous command, when the command finishes for an asynchronous
// one). A name that is not a command is answered "Command X not found".

#include <functional>
#include <memory>

#include "commands/dispatcher/dispatcher.hpp"
#include "shell/webview/web_shell.hpp"

namespace vp::commands {

// What a command reaches through the window that called: its events and
// dialogs. Given the call's window; may leave either empty.
using AppHandleFor = std::function<AppHandle(const shell::webview::CallContext&)>;

shell::webview::AsyncCommandHandler make_async_shell_handler(std::shared_ptr<Dispatcher> dispatcher,
                                                             AppHandleFor app_for = {});

shell::webview::CommandHandler make_shell_handler(std::shared_ptr<Dispatcher> dispatcher,
                                                  AppHandleFor app_for = {});

}  // namespace vp::commands
