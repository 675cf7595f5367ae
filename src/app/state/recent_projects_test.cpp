/*
 * Checks the recent-project list through its public functions, with real files in temporary
 * folders. The tables cover the written bytes, the accepted input and the rules for adding; the
 * later tests cover node changes, a poisoned lock and damaged files. Lists are mostly compared as
 * the short text made by names(), and where a change must reach the disk the file is read back and
 * compared as well. Tests that touch the disk make a folder of their own, so a file left by one
 * cannot affect another.
 */
#include "app/state/recent_projects.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.hpp"

namespace vp::app::state {
namespace {

namespace fs = std::filesystem;
using lifecycle::RecentProject;
using testing::TempDir;

RecentList entries(std::initializer_list<RecentProject> list) { return RecentList(list); }

// Flattens a list to "name=path#node;" per entry, in order, so one comparison covers both content
// and order. The "#" appears whenever a node is set: an empty node gives "A=/a#;" and an unset one
// "A=/a;".
std::string names(const RecentList& list) {
  std::string out;
  for (const auto& e : list) {
    out += e.name + "=" + e.path + (e.last_node_id ? "#" + *e.last_node_id : "") + ";";
  }
  return out;
}

// Leaves the state poisoned: the exception unwinds past the held guard, and later calls of lock()
// then fail. It is caught here so that the test can go on.
void poison(lifecycle::RecentProjectsState& state) {
  try {
    auto guard = state.projects.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

// Pins the exact bytes: text outside ASCII stays as it is, quotes and backslashes are escaped, and
// an unset node is written as null instead of being left out.
TEST(RecentProjects, FileBytes) {
  EXPECT_EQ(render_recent_projects({}), "[]");
  EXPECT_EQ(render_recent_projects(entries({{"小説", "C:\\Users\\a\\b", std::nullopt},
                                            {"Two \"q\"", "file:///x/y", "node-1"}})),
            "[\n"
            "  {\n"
            "    \"name\": \"小説\",\n"
            "    \"path\": \"C:\\\\Users\\\\a\\\\b\",\n"
            "    \"last_node_id\": null\n"
            "  },\n"
            "  {\n"
            "    \"name\": \"Two \\\"q\\\"\",\n"
            "    \"path\": \"file:///x/y\",\n"
            "    \"last_node_id\": \"node-1\"\n"
            "  }\n"
            "]");
  // An empty node is written as "", which keeps it apart from the null of an unset one.
  EXPECT_EQ(render_recent_projects(entries({{"", "", ""}})),
            "[\n  {\n    \"name\": \"\",\n    \"path\": \"\",\n    \"last_node_id\": \"\"\n  }\n]");
}

// Fixes what the reader accepts. Unknown keys are skipped, even when repeated, and last_node_id
// may be absent from an object. An entry may also be an array, but then all three values must be
// there. A repeated known key, a wrong type, a byte order mark, invalid UTF-8 or text after the
// list refuses the whole file, including its good entries.
TEST(RecentProjects, ReadingRules) {
  const struct {
    std::string_view text;
    std::string loaded;  // empty: refused or empty
  } cases[] = {
      {"[]", ""},
      {" \n[ {\"name\": \"A\", \"path\": \"/a\"} ]\t", "A=/a;"},
      {R"([{"name": "A", "path": "/a", "last_node_id": null}])", "A=/a;"},
      {R"([{"x": 1, "name": "A", "x": [2], "path": "/a", "last_node_id": "n"}])", "A=/a#n;"},
      {R"([["A", "/a", "n"], ["B", "/b", null]])", "A=/a#n;B=/b;"},
      {R"([{"name": "A", "path": "/a"}, {"name": "A2", "path": "/a"}])", "A=/a;A2=/a;"},
      {"", ""},
      {R"([{"name": "A", "path": "/a"}, {"path": "/b"}])", ""},
      {R"([{"name": "A", "path": "/a", "path": "/b"}])", ""},
      {R"([{"name": "A", "path": "/a", "last_node_id": 5}])", ""},
      {R"({"name": "A", "path": "/a"})", ""},
      {R"([{"name": "A", "path": "/a"}] x)", ""},
      {"\xEF\xBB\xBF[]", ""},
      {R"([["A", "/a"]])", ""},
      {"[{\"name\": \"\xFF\", \"path\": \"/a\"}]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new folder for each case, because a refused file is renamed within its folder and would
    // otherwise still be there for the next case.
    TempDir dir("vp_app_state");
    testing::spit(dir / "recent_projects.json", std::string(c.text));
    EXPECT_EQ(names(load_recent_projects(dir.path(), {})), c.loaded);
  }
}

TEST(RecentProjects, TwelveEntriesLoadAndTheNextAddLeavesTen) {
  TempDir dir("vp_app_state");
  RecentList twelve;
  for (int i = 0; i < 12; ++i)
    twelve.push_back({"p" + std::to_string(i), "/p" + std::to_string(i), {}});
  // Written straight to the file, since add_recent_project would never let the list grow to
  // twelve.
  testing::spit(dir / "recent_projects.json", render_recent_projects(twelve));
  lifecycle::RecentProjectsState state;
  load_recent_projects_into(dir.path(), state, {});
  // Loading does not cut the list; only the next add does.
  EXPECT_EQ((*state.projects.lock())->size(), 12u);
  ASSERT_TRUE(add_recent_project({dir.path(), "/tmp/"}, state, "new", "/new"));
  auto list = load_recent_projects(dir.path(), {});
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().path, "/new");
  // The new entry and p0 to p11 make thirteen; the first ten are "/new" and then p0 to p8.
  EXPECT_EQ(list.back().path, "/p8");
}

// Each case starts from `before` in the file and memory, adds (name, path),
// and ends with `after` in both; `written` tells whether the file was touched.
TEST(RecentProjects, AddAlgorithm) {
  // The closing slash decides the near miss below: "/run/user/10001/x" has a "1" where the prefix
  // has its "/", so it is stored like an ordinary project.
  const std::string temp = "/run/user/1000/";
  RecentList ten;
  for (int i = 0; i < 10; ++i)
    ten.push_back({"p" + std::to_string(i), "/p" + std::to_string(i), {}});
  const struct {
    std::string_view label;
    RecentList before;
    std::string name;
    std::string path;
    std::string after;
    bool written;
  } cases[] = {
      {"first", {}, "A", "/a", "A=/a;", true},
      {"re-add moves to the front, new name, node kept",
       entries({{"B", "/b", {}}, {"A", "/a", "n1"}, {"C", "/c", {}}}), "A2", "/a",
       "A2=/a#n1;B=/b;C=/c;", true},
      {"eleventh drops the tenth", ten, "X", "/x",
       "X=/x;p0=/p0;p1=/p1;p2=/p2;p3=/p3;p4=/p4;p5=/p5;p6=/p6;p7=/p7;p8=/p8;", true},
      {"temporary folder", entries({{"B", "/b", {}}}), "S", temp + "virako/pennwick/sample",
       "B=/b;", false},
      {"temporary folder as an address", entries({{"B", "/b", {}}}), "S",
       "file://" + temp + "virako/sample", "B=/b;", false},
      {"the folder itself, with its separator", {}, "S", temp, "", false},
      {"other letter case is not the temporary folder",
       {},
       "S",
       "/RUN/user/1000/x",
       "S=/RUN/user/1000/x;",
       true},
      {"a folder that only begins like it",
       {},
       "S",
       "/run/user/10001/x",
       "S=/run/user/10001/x;",
       true},
      {"file:// twice is stripped once",
       {},
       "S",
       "file://file://" + temp + "x",
       "S=file://file://" + temp + "x;",
       true},
      {"with and without file:// are two entries", entries({{"A", "/a", {}}}), "A", "file:///a",
       "A=file:///a;A=/a;", true},
      {"duplicates all go, the first one's node is kept",
       entries({{"A", "/a", {}}, {"B", "/b", {}}, {"A", "/a", "second"}}), "A", "/a", "A=/a;B=/b;",
       true},
      {"duplicates, the first with a node", entries({{"A", "/a", "first"}, {"A", "/a", "second"}}),
       "A", "/a", "A=/a#first;", true},
      {"paths compare byte for byte", entries({{"A", "/a/", {}}}), "A", "/a", "A=/a;A=/a/;", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir("vp_app_state");
    lifecycle::RecentProjectsState state;
    **state.projects.lock() = c.before;
    // Text that render_recent_projects does not produce for these lists, so finding it again
    // proves that nothing was written.
    const std::string marker = "[\"untouched\"]";
    testing::spit(dir / "recent_projects.json", marker);
    ASSERT_TRUE(add_recent_project({dir.path(), temp}, state, c.name, c.path));
    EXPECT_EQ(names(**state.projects.lock()), c.after);
    const std::string file = testing::slurp(dir / "recent_projects.json");
    if (c.written) {
      // Compares the file with the memory, which itself was checked above, so both must hold the
      // expected list.
      EXPECT_EQ(file, render_recent_projects(**state.projects.lock()));
    } else {
      EXPECT_EQ(file, marker);
    }
  }
}

TEST(RecentProjects, SetNode) {
  TempDir dir("vp_app_state");
  lifecycle::RecentProjectsState state;
  **state.projects.lock() = entries({{"A", "/a", {}}, {"B", "/b", {}}, {"A", "/a", "old"}});
  ASSERT_TRUE(set_recent_project_node(dir.path(), state, "/missing", "n"));
  // The folder starts without a file, so its absence shows that an unknown path causes no save.
  EXPECT_FALSE(fs::exists(dir / "recent_projects.json"));
  ASSERT_TRUE(set_recent_project_node(dir.path(), state, "/a", ""));
  // Only the first "/a" changes; its duplicate keeps "old", and the order stays as it was.
  EXPECT_EQ(names(**state.projects.lock()), "A=/a#;B=/b;A=/a#old;");
  // The empty node survives the trip through the file and does not come back as unset.
  EXPECT_EQ(names(load_recent_projects(dir.path(), {})), "A=/a#;B=/b;A=/a#old;");
}

TEST(RecentProjects, PoisonedListFailsAndKeepsTheFile) {
  TempDir dir("vp_app_state");
  lifecycle::RecentProjectsState state;
  poison(state);
  // The three functions that return a Result must pass on the lock's own error text instead of
  // acting on an empty list.
  EXPECT_EQ(add_recent_project({dir.path(), "/tmp/"}, state, "A", "/a").error(), kPoisonedLockText);
  EXPECT_EQ(set_recent_project_node(dir.path(), state, "/a", "n").error(), kPoisonedLockText);
  EXPECT_EQ(list_recent_projects(state).error(), kPoisonedLockText);
  // Both changes stopped at the lock, before they could save, so no file was created.
  EXPECT_FALSE(fs::exists(dir / "recent_projects.json"));
  // The temporary-folder test comes before the lock.
  EXPECT_TRUE(add_recent_project({dir.path(), "/tmp/"}, state, "S", "/tmp/s"));
}

// The copies set aside beside the list, by name.
std::map<std::string, std::string> set_aside_copies(const fs::path& dir) {
  // Keyed by file name, so that comparing two maps checks names and contents together.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("recent_projects.json.bad-")) out[name] = testing::slurp(entry.path());
  }
  return out;
}

TEST(RecentProjects, AnUnreadableFileIsMovedAsideAndLogged) {
  TempDir dir("vp_app_state");
  // The first entry is valid and the second has a number for its name; one bad entry is enough to
  // set the whole file aside.
  const std::string damaged = R"([{"name": "A", "path": "/a"}, {"name": 1, "path": "/b"}])";
  testing::spit(dir / "recent_projects.json", damaged);
  std::vector<std::string> logged;
  lifecycle::RecentProjectsState state;
  load_recent_projects_into(dir.path(), state,
                            [&](logging::LogLevel, logging::LogCode code, std::string_view text) {
                              EXPECT_EQ(code, logging::LogCode::AppIoError);
                              logged.emplace_back(text);
                            });
  EXPECT_TRUE((*state.projects.lock())->empty());
  EXPECT_FALSE(fs::exists(dir / "recent_projects.json"));
  const auto copies = set_aside_copies(dir.path());
  ASSERT_EQ(copies.size(), 1u);
  // The copy holds the damaged bytes unchanged, so the good entry can still be recovered by hand.
  EXPECT_EQ(copies.begin()->second, damaged);
  ASSERT_EQ(logged.size(), 1u);
  // The message must name the copy, or the user could not find it.
  EXPECT_NE(logged[0].find(copies.begin()->first), std::string::npos) << logged[0];

  // The next add writes a fresh list and leaves the copy alone.
  ASSERT_TRUE(add_recent_project({dir.path(), "/tmp/"}, state, "B", "/b"));
  EXPECT_EQ(names(load_recent_projects(dir.path(), {})), "B=/b;");
  EXPECT_EQ(set_aside_copies(dir.path()), copies);

  // A second damage, even within the same second, keeps the first copy.
  testing::spit(dir / "recent_projects.json", "[{");
  EXPECT_TRUE(load_recent_projects(dir.path(), {}).empty());
  auto both = set_aside_copies(dir.path());
  ASSERT_EQ(both.size(), 2u);
  // The second copy needs a name of its own; reusing the first would have replaced these bytes.
  EXPECT_EQ(both[copies.begin()->first], damaged);
  // With the first copy taken out, the one that remains must be the second, whatever its name.
  both.erase(copies.begin()->first);
  EXPECT_EQ(both.begin()->second, "[{");

  // A missing file is no damage: nothing is logged.
  TempDir empty("vp_app_state");
  // The writer adds to the same vector as before, so a size still at one means it was not called.
  load_recent_projects(empty.path(), [&](auto, auto, std::string_view) { logged.push_back("x"); });
  EXPECT_EQ(logged.size(), 1u);
}

}  // namespace
}  // namespace vp::app::state
