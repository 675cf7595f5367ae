#include "commands/shell/shell_handler.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "commands/app/register_commands.hpp"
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

}  // namespace
}  // namespace vp::commands
