/*
 * Checks the key-value stores and the saved window geometry against real files in temporary
 * folders. Most tests go through the public calls and then read the file's bytes, so they cover
 * the format on disk as well as the answers. Both kinds of file also face damaged contents, and a
 * child process that is killed while it writes; kill_while_writing holds that part, and takes the
 * writer as a parameter.
 */
#include "shell/webview/store_service.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "base/json_kit.hpp"
#include "base/testing/temp_dir.hpp"
#include "shell/webview/window_state.hpp"

namespace vp::shell::webview {
namespace {

namespace fs = std::filesystem;

TEST(KeyValueStore, SetGetDeleteAndTheFileOnDisk) {
  testing::TempDir dir("vp_store");
  KeyValueStores stores(dir.path());
  const Json at{{"path", "settings.json"}};
  // Adds the command's own arguments to a copy of the path, so at itself stays unchanged between
  // calls.
  auto with = [&](Json extra) {
    Json args = at;
    args.update(extra);
    return args;
  };
  EXPECT_EQ(stores.run("load", at), Json("settings.json"));
  EXPECT_EQ(stores.run("get", with({{"key", "settings"}})), Json());
  EXPECT_EQ(stores.run("set", with({{"key", "settings"}, {"value", {{"language", "ja"}}}})),
            Json());
  EXPECT_EQ(stores.run("set", with({{"key", "zoom"}, {"value", 1.5}})), Json());
  EXPECT_EQ(stores.run("has", with({{"key", "zoom"}})), Json(true));
  EXPECT_EQ(stores.run("keys", at), (Json{"settings", "zoom"}));
  EXPECT_EQ(stores.run("length", at), Json(2));
  // No "save" was sent: the two sets alone must have put this text on disk. The comparison is
  // exact, down to the two-space indent and the missing final newline.
  EXPECT_EQ(testing::slurp(dir / "settings.json"),
            "{\n  \"settings\": {\n    \"language\": \"ja\"\n  },\n  \"zoom\": 1.5\n}");
  EXPECT_EQ(stores.run("delete", with({{"key", "zoom"}})), Json(true));
  EXPECT_EQ(stores.run("delete", with({{"key", "zoom"}})), Json(false));

  // A fresh process reads what the last one wrote.
  KeyValueStores again(dir.path());
  EXPECT_EQ(again.run("entries", at).value(),
            Json::array({Json::array({"settings", Json{{"language", "ja"}}})}));
}

TEST(KeyValueStore, RefusesPathsOutsideTheFolder) {
  testing::TempDir dir("vp_store_bad");
  KeyValueStores stores(dir / "data");
  // One path climbs out, one is absolute and one names no file at all. All must fail on the path,
  // before the key is looked at.
  for (const char* path : {"../escape.json", "/etc/passwd", ""}) {
    auto refused = stores.run("get", Json{{"path", path}, {"key", "k"}});
    ASSERT_FALSE(refused.has_value()) << path;
    EXPECT_TRUE(refused.error().starts_with("The store `")) << refused.error();
  }
  auto missing = stores.run("get", Json{{"key", "k"}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "invalid args `path` for command `get`: expected a string");
}

// A damaged store is kept beside under a name of its own and the store starts
// empty, so that what the page saves next is written again.
TEST(KeyValueStore, SetsADamagedFileAsideAndStartsAfresh) {
  // Two of these break off and do not parse; `[1, 2]` and `"text"` are valid JSON but no objects.
  // Both kinds must take the same way.
  for (const char* bytes : {"[1, 2", "[1, 2]", "\"text\"", "{\"settings\": "}) {
    SCOPED_TRACE(bytes);
    testing::TempDir dir("vp_store_damaged");
    testing::spit(dir / "settings.json", bytes);
    KeyValueStores stores(dir.path());
    const Json at{{"path", "settings.json"}};
    EXPECT_EQ(stores.run("load", at), Json("settings.json"));
    auto aside = stores.run("set_aside", at);
    ASSERT_TRUE(aside.has_value()) << aside.error();
    ASSERT_TRUE(aside->is_string());
    const std::string name = aside->get<std::string>();
    EXPECT_TRUE(name.starts_with("settings.json.bad-")) << name;
    // The copy set aside keeps the damaged bytes exactly, so the contents can still be recovered
    // by hand.
    EXPECT_EQ(testing::slurp(dir / name), bytes);
    EXPECT_EQ(stores.run("get", Json{{"path", "settings.json"}, {"key", "settings"}}), Json());
    EXPECT_EQ(stores.run("set", Json{{"path", "settings.json"}, {"key", "zoom"}, {"value", 2}}),
              Json());
    EXPECT_EQ(testing::slurp(dir / "settings.json"), "{\n  \"zoom\": 2\n}");
  }
  // The counterpart: an empty but valid object is a sound store, so nothing is set aside and the
  // answer is null.
  testing::TempDir dir("vp_store_sound");
  testing::spit(dir / "settings.json", "{}");
  KeyValueStores stores(dir.path());
  EXPECT_EQ(stores.run("set_aside", Json{{"path", "settings.json"}}), Json());
}

// A child writes as fast as it can and is killed at a random moment: the file
// (written once before) must be whole afterwards, never half-written.
template <class Writer>
void kill_while_writing(const fs::path& file, Writer writer) {
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot return into the test runner. The parent
      // ends it with SIGKILL, which cannot be caught, after 2 to 40 milliseconds.
      for (int i = 0;; ++i) writer(i);
    }
    ::usleep(std::uniform_int_distribution<int>(2000, 40000)(random));
    ::kill(child, SIGKILL);
    // Waiting for the child's end makes sure that no write is still under way when the file is
    // read.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Holds even if the child died before its first write, because callers create the file
    // beforehand. A failed ASSERT leaves this helper, not the calling test.
    ASSERT_TRUE(fs::exists(file));
    auto parsed = json::parse(testing::slurp(file));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_TRUE(parsed->is_object());
  }
}

TEST(KeyValueStore, SurvivesAKillAtARandomMoment) {
  testing::TempDir dir("vp_store_kill");
  // Creates the file the kill rounds rely on; without a "value" the key simply holds null.
  ASSERT_TRUE(KeyValueStores(dir.path()).run("set", Json{{"path", "settings.json"}, {"key", "k"}}));
  kill_while_writing(dir / "settings.json", [&](int i) {
    // A new object for each write reads the file back first, so the writes build on one another.
    // The keys k0 to k49 with 2000 characters each let the file grow to about 100 kB, which gives
    // a kill more time to land inside a write.
    KeyValueStores stores(dir.path());
    (void)stores.run("set", Json{{"path", "settings.json"},
                                 {"key", "k" + std::to_string(i % 50)},
                                 {"value", std::string(2000, 'x')}});
  });
}

TEST(WindowState, SavesEverythingButVisibilityAndSurvivesAKill) {
  testing::TempDir dir("vp_window_state");
  const fs::path file = dir / kWindowStateFile;
  // A file that does not exist yet loads as no windows, not as an error.
  EXPECT_EQ(load_window_states(file).value().size(), 0u);
  const WindowGeometry main{10, 20, 1300, 740, true, false, true, true};
  ASSERT_TRUE(save_window_state(file, "main", main).has_value());
  ASSERT_TRUE(save_window_state(file, "fsm-debug-1", {1, 2, 300, 400, false, true, false, false}));
  EXPECT_EQ(testing::slurp(file).find("visible"), std::string::npos);
  auto states = load_window_states(file);
  ASSERT_TRUE(states.has_value()) << states.error();
  ASSERT_EQ(states->size(), 2u);
  const WindowGeometry& back = states->at("main");
  // Compares all stored fields in one go; visible is left out because it is not saved.
  EXPECT_EQ(std::tie(back.x, back.y, back.width, back.height, back.maximized, back.fullscreen,
                     back.decorations),
            std::tie(main.x, main.y, main.width, main.height, main.maximized, main.fullscreen,
                     main.decorations));
  // main was saved as visible, yet it comes back false, since the file says nothing about it.
  EXPECT_FALSE(back.visible);
  EXPECT_TRUE(states->at("fsm-debug-1").fullscreen);

  kill_while_writing(file, [&](int i) {
    (void)save_window_state(file, "main", {i, i, 800 + i % 100, 600, false, false, true, true});
  });

  // Valid JSON with a text where a number belongs must fail the load, not yield a default width.
  testing::spit(file, "{\"main\": {\"width\": \"wide\"}}");
  EXPECT_FALSE(load_window_states(file).has_value());
}

TEST(WindowState, ADamagedFileIsSetAsideBeforeTheNextSave) {
  testing::TempDir dir("vp_window_state_damaged");
  const fs::path file = dir / kWindowStateFile;
  testing::spit(file, "{\"main\": {\"width\": ");
  ASSERT_TRUE(save_window_state(file, "main", {1, 2, 800, 600, false, false, true, true}));
  std::vector<std::string> aside;
  // The name carries a time stamp that the test cannot know, so it looks for the prefix.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".window-state.json.bad-")) aside.push_back(name);
  }
  // Exactly one copy: the save set the damaged file aside once and made no further ones.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::slurp(dir / aside[0]), "{\"main\": {\"width\": ");
  EXPECT_EQ(load_window_states(file).value().at("main").width, 800);
}

}  // namespace
}  // namespace vp::shell::webview
