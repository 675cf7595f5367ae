/*
 * Checks which handlers a hook runs, in what order, with which project facts, and what happens
 * when one fails or joins another. Each test sets up an OpenProject as the changeable source of
 * those facts, builds the hooks on it and joins handlers that write to a shared Calls record.
 * Comparing that record after a run shows both the selection and the order.
 */
#include "workflow/extension_hooks.hpp"

#include <gtest/gtest.h>

#include "workflow/testing_support.hpp"

namespace vp::workflow {
namespace {

using testing::LogRecorder;

// Stands in for the shared project state. The readers capture this object by pointer, so it must
// outlive the hooks built on it; in return, a change to path or bind between two runs is seen by
// the next one.
struct OpenProject {
  std::mutex mutex;
  std::optional<std::string> path;
  std::optional<std::string> bind;

  HookSources sources() {
    return HookSources{[this] {
                         std::lock_guard lock(mutex);
                         return path;
                       },
                       [this] {
                         std::lock_guard lock(mutex);
                         return bind;
                       }};
  }
};

struct Calls {
  std::vector<std::string> who;
  std::vector<HookContext> contexts;
};

// The handler holds Calls by reference and the label by value, so the record must outlive the
// hooks while the label may be a temporary.
HookHandler recording(Calls& calls, std::string who) {
  return [&calls, who](const HookContext& context) {
    calls.who.push_back(who);
    calls.contexts.push_back(context);
  };
}

TEST(ExtensionHooksTest, HandlersRunInJoiningOrderWithTheCopiedProjectFacts) {
  OpenProject project;
  project.path = "/projects/novel";
  project.bind = "main-bind";
  ExtensionHooks hooks(project.sources(), LogWriter{});
  Calls calls;
  hooks.join(kOnSaveHook, "export-a", recording(calls, "a"));
  // Joined between two save handlers, so the save run has to skip an entry in the middle of the
  // list and still keep a, b, c in order.
  hooks.join(kOnExitHook, "export-exit", recording(calls, "exit"));
  hooks.join(kOnSaveHook, "export-b", recording(calls, "b"));
  hooks.join(kOnSaveHook, "export-c", recording(calls, "c"));

  run_extension_hook(hooks, kOnSaveHook);
  EXPECT_EQ(calls.who, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(calls.contexts.size(), 3U);
  EXPECT_EQ(calls.contexts[0].hook, "on_save");
  EXPECT_EQ(calls.contexts[0].project_path, "/projects/novel");
  EXPECT_EQ(calls.contexts[0].active_bind_id, "main-bind");
  // Participant names are separate from the labels the handlers record: the first entry is
  // "export-a" here but "a" in calls.who.
  EXPECT_EQ(hooks.participants(kOnSaveHook),
            (std::vector<std::string>{"export-a", "export-b", "export-c"}));

  // Empties the record in place. The handlers refer to this same object, so they go on writing to
  // it.
  calls = {};
  run_extension_hook(hooks, kOnExitHook);
  EXPECT_EQ(calls.who, (std::vector<std::string>{"exit"}));
  EXPECT_EQ(calls.contexts[0].hook, "on_exit");
}

TEST(ExtensionHooksTest, NoOpenProjectRunsNothingAndNoBindIsPassedAsNone) {
  OpenProject project;
  ExtensionHooks hooks(project.sources(), LogWriter{});
  Calls calls;
  hooks.join(kOnSaveHook, "export", recording(calls, "export"));

  hooks.run(kOnSaveHook);
  hooks.run(kOnExitHook);
  EXPECT_TRUE(calls.who.empty());

  // Setting the path after construction and after the first runs shows that the project is read
  // anew on every run.
  project.path = "/projects/novel";
  hooks.run(kOnSaveHook);
  ASSERT_EQ(calls.contexts.size(), 1U);
  EXPECT_EQ(calls.contexts[0].active_bind_id, std::nullopt);
  hooks.run("on_unknown");
  // Still one call, the earlier save: the unknown hook added none even though a project is open.
  EXPECT_EQ(calls.who.size(), 1U);
}

// An empty path names no folder: it counts as no project open, for the hooks
// and for whoever else reads the open project through open_project_path.
TEST(ExtensionHooksTest, OnlyANonEmptyPathCountsAsAnOpenProject) {
  struct Case {
    const char* label;
    std::optional<std::string> path;
    std::optional<std::string> open;
  };
  const Case cases[] = {
      {"none", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"a folder", "/projects/novel", "/projects/novel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OpenProject project;
    project.path = c.path;
    // The same sources serve the direct call and the hooks, so both must agree on whether a
    // project is open.
    const HookSources sources = project.sources();
    EXPECT_EQ(open_project_path(sources.active_project_path), c.open);

    ExtensionHooks hooks(sources, LogWriter{});
    Calls calls;
    hooks.join(kOnSaveHook, "save", recording(calls, "save"));
    hooks.join(kOnExitHook, "exit", recording(calls, "exit"));
    hooks.run(kOnSaveHook);
    hooks.run(kOnExitHook);
    if (c.open) {
      EXPECT_EQ(calls.who, (std::vector<std::string>{"save", "exit"}));
      ASSERT_EQ(calls.contexts.size(), 2U);
      EXPECT_EQ(calls.contexts[1].project_path, *c.open);
    } else {
      EXPECT_TRUE(calls.who.empty());
    }
  }
  // The braces give an empty std::function, which must be detected before it is called, as calling
  // it would throw.
  EXPECT_EQ(open_project_path({}), std::nullopt) << "no source at all";
}

TEST(ExtensionHooksTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
  OpenProject project;
  project.path = "/p";
  LogRecorder log;
  ExtensionHooks hooks(project.sources(), log.writer());
  Calls calls;
  // The failing handler joins first, so the record of "export" proves that the loop went on after
  // the exception.
  hooks.join(kOnExitHook, "broken",
             [](const HookContext&) { throw std::runtime_error("no plans"); });
  hooks.join(kOnExitHook, "export", recording(calls, "export"));
  hooks.run(kOnExitHook);
  EXPECT_EQ(calls.who, (std::vector<std::string>{"export"}));
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_EQ(log.lines()[0].message,
            "[ExtensionHooks] Handler broken of hook on_exit failed: no plans");
  EXPECT_EQ(log.lines()[0].level, logging::LogLevel::Error);
}

TEST(ExtensionHooksTest, AHandlerMayJoinFurtherHandlersWhileTheHookRuns) {
  OpenProject project;
  project.path = "/p";
  ExtensionHooks hooks(project.sources(), LogWriter{});
  Calls calls;
  hooks.join(kOnSaveHook, "joiner", [&](const HookContext&) {
    calls.who.push_back("joiner");
    // This join takes the hooks' own mutex. If run still held it while calling handlers, the
    // thread would lock a non-recursive mutex twice.
    hooks.join(kOnSaveHook, "late", recording(calls, "late"));
  });
  hooks.run(kOnSaveHook);
  EXPECT_EQ(calls.who, (std::vector<std::string>{"joiner"}));  // joins take effect next run
  hooks.run(kOnSaveHook);
  // The second run selects joiner and one late. Its joiner adds another late, which would first
  // run in a third run, so the list has three items and not four.
  EXPECT_EQ(calls.who, (std::vector<std::string>{"joiner", "joiner", "late"}));
}

}  // namespace
}  // namespace vp::workflow
