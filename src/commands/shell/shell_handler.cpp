/*
 * Turns a shared command dispatcher into the two handler shapes the web-view shell calls. Each
 * call takes its app handle and reply callback to the dispatcher; the blocking form is built on
 * the asynchronous one and waits on a one-shot channel. The returned handlers share ownership of
 * the dispatcher, so it lives at least as long as they do.
 */
#include "commands/shell/shell_handler.hpp"

#include <string>
#include <utility>

#include "runtime/oneshot.hpp"

namespace vp::commands {

shell::webview::AsyncCommandHandler make_async_shell_handler(std::shared_ptr<Dispatcher> dispatcher,
                                                             AppHandleFor app_for) {
  return [dispatcher = std::move(dispatcher), app_for = std::move(app_for)](
             std::string_view name, const Json& args, const shell::webview::CallContext& context,
             shell::webview::ReplyCallback reply) {
    AppHandle app = app_for ? app_for(context) : AppHandle{};
    app.window_label = context.window_label;
    // The callback copies reply instead of moving it, since the branch below still needs it when
    // the dispatcher refuses the name.
    if (!dispatcher->handle_for_page({std::string(name), args}, std::move(app),
                                     [reply](PageReply answer) { reply(std::move(answer)); })) {
      reply(std::unexpected(command_not_found(name)));
    }
  };
}

shell::webview::CommandHandler make_shell_handler(std::shared_ptr<Dispatcher> dispatcher,
                                                  AppHandleFor app_for) {
  return [handler = make_async_shell_handler(std::move(dispatcher), std::move(app_for))](
             std::string_view name, const Json& args,
             const shell::webview::CallContext& context) -> std::expected<Json, std::string> {
    auto channel = runtime::OneShot<PageReply>::make();
    auto sender = std::make_shared<runtime::OneShotSender<PageReply>>(std::move(channel.sender));
    handler(name, args, context, [sender](PageReply reply) { sender->send(std::move(reply)); });
    sender.reset();  // the reply callback keeps its own copy
    auto reply = channel.receiver.recv();
    // Two failures are told apart: the outer one means the channel gave no reply, the inner one is
    // the command's own error.
    if (!reply) return std::unexpected(std::string(runtime::describe(reply.error())));
    if (!*reply) return std::unexpected(std::move(reply->error()));
    return std::move(**reply).take_value();
  };
}

}  // namespace vp::commands
