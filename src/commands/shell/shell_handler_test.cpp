/*
 * Runs both handler forms against a real dispatcher and task pool. The first test checks replies
 * and error texts through the blocking form; the second stalls a command on a channel and uses the
 * order of the replies to show that the asynchronous form does not wait for it.
 */
#include "commands/shell/shell_handler.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "commands/app/register_commands.hpp"
#include "runtime/channel.hpp"
#include "runtime/task_pool.hpp"

namespace vp::commands {
namespace {

TEST(ShellHandler, AnswersEveryCallThroughTheDispatcher) {
  auto states = std::make_shared<StateRegistry>();
  runtime::TaskPool pool(2);
  auto dispatcher = std::make_shared<Dispatcher>(states, pool);
  bind_landed_states(*dispatcher);
  ASSERT_TRUE(register_landed_commands(*dispatcher));
  auto handler = make_shell_handler(dispatcher);
  const shell::webview::CallContext main{};
  EXPECT_EQ(handler("greet", Json{{"name", "a"}}, main),
            Json("Hello, a! You've been greeted from C++!"));
  EXPECT_EQ(handler("GREET", Json::object(), main).error(), "Command GREET not found");
  // An asynchronous command: the answer comes from its task.
  EXPECT_EQ(handler("get_fsm_state", Json{{"fsmId", "app"}}, main).error(),
            state_not_registered("manager", "get_fsm_state"));
  EXPECT_EQ(handler("calculate_pages", Json{{"charCount", 1}}, main).error(),
            "invalid args `charsPerLine` for command `calculate_pages`: command calculate_pages "
            "missing required key charsPerLine");
}

// The form the window uses: a command stalled on the core does not hold the
// thread that handed it over, and a synchronous command answers meanwhile.
TEST(ShellHandler, TheAsynchronousFormReturnsBeforeAStalledCommandReplies) {
  auto states = std::make_shared<StateRegistry>();
  // With a single worker the stalled command takes up the whole pool, so greet can answer first
  // only by not needing a worker.
  runtime::TaskPool pool(1);
  auto dispatcher = std::make_shared<Dispatcher>(states, pool);
  // An empty type is enough: get_fsm_state needs a manager state to be registered before its body
  // can run, as the error in the first test shows.
  struct Machines {};
  dispatcher->bind_state<Machines>(StateKind::FsmManager);
  ASSERT_TRUE(states->put(std::make_shared<Machines>(), "Machines"));
  auto [release_tx, release_rx] = runtime::Channel<bool>::unbounded();
  ASSERT_TRUE(dispatcher->add("get_fsm_state", [&](const CommandArgs&, CommandContext&) {
    (void)release_rx.recv();
    return Result<Json>(Json("late"));
  }));
  ASSERT_TRUE(dispatcher->add(
      "greet", [](const CommandArgs&, CommandContext&) { return Result<Json>(Json("now")); }));
  auto handler = make_async_shell_handler(dispatcher);
  auto [reply_tx, reply_rx] = runtime::Channel<std::string>::unbounded();
  // Replies and errors go into one channel as text, which makes their order of arrival visible.
  auto record = [tx = reply_tx](PageReply r) {
    (void)tx.send(r ? std::move(*r).take_text() : "error: " + r.error());
  };
  const shell::webview::CallContext main{};
  handler("get_fsm_state", Json{{"fsmId", "app"}}, main, record);
  handler("greet", Json{{"name", "a"}}, main, record);
  handler("GREET", Json::object(), main, record);
  // take_text gives JSON text, so the string arrives with its quotes.
  EXPECT_EQ(*reply_rx.recv(), "\"now\"");
  EXPECT_EQ(*reply_rx.recv(), "error: Command GREET not found");
  (void)release_tx.send(true);
  EXPECT_EQ(*reply_rx.recv(), "\"late\"");
}

}  // namespace
}  // namespace vp::commands
