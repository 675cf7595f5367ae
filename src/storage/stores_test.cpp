// The store set itself: its shared root, the frame without a project, a root
// over a folder that does not exist yet, and project folders whose files are
// links out of the project, pipes or devices.

#include "storage/stores.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "base/paths.hpp"
#include "base/testing/time_limit.hpp"
#include "storage/store_support.hpp"
#include "storage/test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The handles come typed as three different interfaces, so the casts go back to Sitter to reach
// `root()`. The three are separate objects. Comparing the shared pointers compares addresses, so
// equality here means one and the same root, not two roots with equal paths.
TEST(ProjectStores, ASetSharesOneRootAcrossItsThreeStores) {
  ProjectStores set = create_project_stores_at("/some/where");
  auto* a = dynamic_cast<Sitter*>(set.node_bind.get());
  auto* b = dynamic_cast<Sitter*>(set.assets.get());
  auto* c = dynamic_cast<Sitter*>(set.project_files.get());
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->root(), b->root());
  EXPECT_EQ(b->root(), c->root());
  // Takes the shared side of the lock, as the operations do, and keeps it until the test ends;
  // `held->get()` is the optional path inside.
  auto held = a->root()->read();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->get(), fs::path("/some/where"));  // kept exactly as given
}

TEST(ProjectStores, WithoutAPathEveryOperationFailsAndTouchesNothing) {
  TempDir tmp;
  const fs::path before = fs::current_path();
  // The working directory becomes the empty temporary folder, so an operation that went on with a
  // relative or empty path would leave its files where the last check finds them. It is put back
  // before `tmp` goes, so that later tests do not start in a removed folder.
  fs::current_path(tmp.path());
  ProjectStores set = create_project_stores();
  const std::string expected = "No active project path set";
  EXPECT_EQ(set.node_bind->save_node_file("n", Json(1)).error(), expected);
  EXPECT_EQ(set.node_bind->save_bind_file("b", "{}").error(), expected);
  EXPECT_EQ(set.node_bind->delete_bind_file("b").error(), expected);
  EXPECT_EQ(set.assets->save_asset_records("a", "{}").error(), expected);
  EXPECT_EQ(set.assets->write_asset_data("a", {}).error(), expected);
  EXPECT_EQ(set.project_files->save_convert_json(Json::object()).error(), expected);
  EXPECT_EQ(set.project_files->save_config_file("todos.json", Json::object()).error(), expected);
  EXPECT_EQ(set.project_files->load_config_file("a/b").error(), expected);  // tested first
  fs::current_path(before);
  EXPECT_TRUE(testing::entries_of(tmp.path()).empty());
}

TEST(ProjectStores, AFolderThatDoesNotExistBehavesAsEmpty) {
  TempDir tmp;
  const fs::path folder = tmp / "later";
  ProjectStores set = create_project_stores_at(folder);
  EXPECT_EQ(set.node_bind->list_bind_files().value(), std::vector<std::string>{});
  EXPECT_EQ(set.assets->load_asset_records().value(), R"({"assets":{}})");
  EXPECT_EQ(set.project_files->load_ui_state_json().value(), Json::object());
  // A node load reports the missing file as an error, where the three reads above answer with an
  // empty value.
  EXPECT_FALSE(set.node_bind->load_node_file("n"));
  // Checked before the first save below, because that save creates the folder; here it shows that
  // the reads created nothing.
  EXPECT_FALSE(fs::exists(folder));

  // A save that creates its folder creates the project folder as well.
  ASSERT_TRUE(set.node_bind->save_node_file("n", Json("x")).value());
  EXPECT_TRUE(fs::exists(folder / "nodes" / "n.json"));
  EXPECT_EQ(set.node_bind->load_node_file("n").value(), Json("x"));
}

// Saves into the project folder itself do not create it; the subfolder saves do.
TEST(ProjectStores, ASaveIntoTheMissingProjectFolderFailsAndCreatesNothing) {
  TempDir tmp;
  const fs::path folder = tmp / "later";
  ProjectStores set = create_project_stores_at(folder);
  EXPECT_FALSE(set.project_files->save_project_json(Json::object()));
  EXPECT_FALSE(set.project_files->save_ui_state_json(Json::object()));
  // Has to stand between the two groups of saves: the two above write straight into the folder,
  // while the next one goes through "config" and brings the folder into being.
  EXPECT_FALSE(fs::exists(folder));
  ASSERT_TRUE(set.project_files->save_convert_json(Json::object()));
  EXPECT_TRUE(fs::exists(folder / "config" / "convert.json"));
}

// Both listings follow the byte order of the file names, whatever order the
// directory gives them in.
TEST(ProjectStores, ListingsComeInByteOrderOfTheFileNames) {
  TempDir tmp;
  ProjectStores set = create_project_stores_at(tmp.path());
  // The names are written out of order on purpose. In bytes "B" (0x42) comes before "a" (0x61), so
  // an order that ignores case would give a different list.
  for (const char* name : {"b", "a", "B", "a-b"}) {
    testing::spit(tmp / "binds" / (std::string(name) + ".json"), "{}");
  }
  EXPECT_EQ(set.node_bind->list_bind_files().value(),
            (std::vector<std::string>{"B", "a-b", "a", "b"}));

  // By file name the order is a, m, z, although z is written first. "second" comes from a.json;
  // "first" gets its place from m.json with n 2, and z.json then replaces the object, so n is 3
  // while the place stays.
  testing::spit(tmp / "AssetMetadata" / "z.json", R"({"id":"first","n":3})");
  testing::spit(tmp / "AssetMetadata" / "a.json", R"({"id":"second","n":1})");
  testing::spit(tmp / "AssetMetadata" / "m.json", R"({"id":"first","n":2})");
  EXPECT_EQ(set.assets->load_asset_records().value(),
            R"({"assets":{"second":{"id":"second","n":1},"first":{"id":"first","n":3}}})");
}

// ---- Links out of the project, pipes and devices -------------------------------------

template <class T>
std::string outcome(const Result<T>& result) {
  // Drops the value and keeps only success or the error text, so operations with different result
  // types can stand in one table of cases.
  return result ? "ok" : result.error();
}

// Has both an `id` and a `content`, so it would pass as an asset record and as a node file. A load
// that followed a link to it would therefore come out as "ok" and not fail for some other reason.
constexpr const char* kSecret = R"({"id":"secret","content":{"type":"root"}})";

// A project "p" beside a folder "outside" holding "secret.json", which no
// store operation may read or change.
class HostileProject : public ::testing::Test {
 protected:
  // The subfolders exist from the start, since the links and pipes the cases put into them need a
  // parent folder.
  void SetUp() override {
    for (const char* folder : {"nodes", "binds", "AssetMetadata", "config"}) {
      fs::create_directories(root() / folder);
    }
    testing::spit(outside() / "secret.json", kSecret);
  }
  fs::path root() const { return tmp / "p"; }
  fs::path outside() const { return tmp / "outside"; }
  // The message names the path below the project that was asked for, not the place the link points
  // to.
  std::string leads_out(const fs::path& relative) const {
    return quoted_path(root() / relative) + " leads out of the project folder through a link";
  }
  std::string not_regular(const fs::path& relative) const {
    return quoted_path(root() / relative) + " is not a regular file";
  }
  // The folder made by SetUp has to go first, because a link cannot be created under a name
  // already in use. If the name is a link already, remove_all takes away the link and leaves its
  // target alone.
  void link_folder_out(const char* folder) const {
    fs::remove_all(root() / folder);
    fs::create_directory_symlink(outside(), root() / folder);
  }
  // Needs a free name at `relative`: create_symlink throws when something is there already.
  void link_file_out(const fs::path& relative) const {
    fs::create_symlink(outside() / "secret.json", root() / relative);
  }

  TempDir tmp;
};

// One step of a table that is run in order over the same project folder. What `arrange` sets up
// stays for the cases after it, so a case with an empty `arrange` works on what the earlier ones
// left, and moving a case can change its result.
struct StoreCase {
  const char* name;
  std::function<void()> arrange;
  std::function<std::string(const ProjectStores&)> run;
  std::string expected;           // "ok" or the error text
  const char* regular = nullptr;  // a file that must be a regular file afterwards
};

void run_store_cases(const fs::path& root, const fs::path& outside,
                     const std::vector<StoreCase>& cases) {
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Each case gets a new set, and with it a new NodeSaveMemo, so nothing remembered from an
    // earlier case can decide whether a save writes.
    const ProjectStores stores = create_project_stores_at(root);
    // The closure holds copies of the stores and of the function, so it does not depend on the
    // loop's variables.
    auto result = vp::testing::within_time_limit([stores, run = c.run] { return run(stores); });
    // A failed ASSERT returns from this helper, so the remaining cases are not run; they could
    // depend on the state this one was to leave.
    ASSERT_TRUE(result) << "the operation waited on a file";
    EXPECT_EQ(*result, c.expected);
    // Checked after refused and successful operations alike. The content shows a write that went
    // through a file link; the list of entries shows a file created in the outer folder or removed
    // from it through a folder link.
    EXPECT_EQ(testing::slurp(outside / "secret.json"), kSecret);
    EXPECT_EQ(testing::entries_of(outside), std::set<std::string>{"secret.json"});
    if (c.regular) {
      // symlink_status looks at the entry itself. Plain status would follow a link to secret.json
      // and report a regular file, so a link still in place would pass unnoticed.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / c.regular)));
    }
  }
}

// Loads and saves meet the same link in pairs: the load case creates it and is refused, then the
// save case finds it still there. The save succeeds because it puts a regular file in the link's
// place, which the `regular` member checks, and the secret keeps its content.
TEST_F(HostileProject, AFileLinkedOutIsNeitherReadNorWrittenThrough) {
  const Json value = Json::object();
  run_store_cases(
      root(), outside(),
      {
          {"load node", [&] { link_file_out("nodes/n.json"); },
           [](const ProjectStores& s) { return outcome(s.node_bind->load_node_file("n")); },
           leads_out("nodes/n.json")},
          {"save node", [] {},
           [value](const ProjectStores& s) {
             return outcome(s.node_bind->save_node_file("n", value));
           },
           "ok", "nodes/n.json"},
          {"load bind", [&] { link_file_out("binds/b.json"); },
           [](const ProjectStores& s) { return outcome(s.node_bind->load_bind_file("b")); },
           leads_out("binds/b.json")},
          {"save bind", [] {},
           [](const ProjectStores& s) { return outcome(s.node_bind->save_bind_file("b", "{}")); },
           "ok", "binds/b.json"},
          {"load interface state", [&] { link_file_out("ui_state.json"); },
           [](const ProjectStores& s) { return outcome(s.project_files->load_ui_state_json()); },
           leads_out("ui_state.json")},
          {"save interface state", [] {},
           [value](const ProjectStores& s) {
             return outcome(s.project_files->save_ui_state_json(value));
           },
           "ok", "ui_state.json"},
          {"load metadata", [&] { link_file_out("project.json.vpen"); },
           [](const ProjectStores& s) { return outcome(s.project_files->load_project_json()); },
           leads_out("project.json.vpen")},
          {"save metadata", [] {},
           [value](const ProjectStores& s) {
             return outcome(s.project_files->save_project_json(value));
           },
           "ok", "project.json.vpen"},
          {"load settings", [&] { link_file_out("config/todos.json"); },
           [](const ProjectStores& s) {
             return outcome(s.project_files->load_config_file("todos.json"));
           },
           leads_out("config/todos.json")},
          {"load records", [&] { link_file_out("AssetMetadata/a.json"); },
           [](const ProjectStores& s) { return outcome(s.assets->load_asset_records()); },
           leads_out("AssetMetadata/a.json")},
          {"save record", [] {},
           [](const ProjectStores& s) { return outcome(s.assets->save_asset_records("a", "{}")); },
           "ok", "AssetMetadata/a.json"},
      });
}

// Records read after one walk of their folder answer as reads from the root
// do, also through a folder reached by a link that stays inside; a link put
// in a record's place after the walk is refused, never followed out.
TEST_F(HostileProject, WalkedReadsAnswerAsReadsFromTheRootAndNeverFollowALinkPutInSince) {
  testing::spit(root() / "AssetMetadata" / "a.json", R"({"id":"a"})");
  testing::spit(root() / "AssetMetadata" / "deeper" / "b.json", R"({"id":"b"})");
  testing::spit(root() / "AssetMetadata" / "swapped.json", R"({"id":"s"})");
  // A lone 0xE9 followed by a quote is not valid UTF-8. This file gives the comparison below a
  // read that fails because of its content and not because of a link.
  testing::spit(root() / "AssetMetadata" / "latin1.json", "{\"id\":\"\xE9\"}");
  // The target is relative to the link's own folder, so this leads to a.json beside it and stays
  // inside the project.
  fs::create_symlink("a.json", root() / "AssetMetadata" / "same.json");
  link_file_out("AssetMetadata/out.json");
  fs::create_directory_symlink("AssetMetadata", root() / "alias");
  // The second pass reaches the same files through a link to the folder. Each pass puts
  // swapped.json back at its end, so both start from the same files.
  for (const fs::path& folder : {root() / "AssetMetadata", root() / "alias"}) {
    SCOPED_TRACE(folder.string());
    auto entries = walk_dir_inside(root(), folder);
    ASSERT_TRUE(entries) << entries.error();
    auto real_folder = real_path_inside(root(), folder);
    ASSERT_TRUE(real_folder) << real_folder.error();
    std::set<std::string> read;
    for (const WalkEntry& entry : *entries) {
      // swapped.json is left for the exchange further down, and folders have no text to read; the
      // walk does list what lies in them, such as deeper/b.json.
      if (entry.is_dir() || entry.path.filename() == "swapped.json") continue;
      SCOPED_TRACE(entry.relative.string());
      // Compares success or the exact error text, so out.json and latin1.json must fail with the
      // same message both ways. The texts themselves are not compared here but gathered for the
      // check after the loop.
      EXPECT_EQ(outcome(read_walked_text_file(root(), *real_folder, entry)),
                outcome(read_text_file(root(), entry.path)));
      if (auto text = read_walked_text_file(root(), *real_folder, entry)) read.insert(*text);
    }
    // a.json and same.json give the same text, which the set holds once, and deeper/b.json gives
    // the other. A text from out.json or latin1.json would show up as an extra member.
    EXPECT_EQ(read, (std::set<std::string>{R"({"id":"a"})", R"({"id":"b"})"}));
    // The entry comes from the walk made while swapped.json was still a regular file. Only
    // afterwards is the file exchanged for a link, so the read below works from an entry that is
    // out of date.
    const auto swapped = std::ranges::find(*entries, folder / "swapped.json", &WalkEntry::path);
    ASSERT_NE(swapped, entries->end());
    fs::remove(root() / "AssetMetadata" / "swapped.json");
    link_file_out("AssetMetadata/swapped.json");
    const auto after = read_walked_text_file(root(), *real_folder, *swapped);
    ASSERT_FALSE(after);
    // The error is the one for something that is not a regular file, unlike the "leads out"
    // message that a load from the root gives for such a link.
    EXPECT_NE(after.error().find("is not a regular file"), std::string::npos) << after.error();
    fs::remove(root() / "AssetMetadata" / "swapped.json");
    testing::spit(root() / "AssetMetadata" / "swapped.json", R"({"id":"s"})");
  }
}

// The first case for a folder replaces it with a link, and the following cases for that folder
// rely on the link. Loading a bind names the file in its error, while listing, saving and deleting
// name the folder. The deletes ask for "secret", which does exist outside, so a delete that
// followed the link would be seen in the outer folder's entries.
TEST_F(HostileProject, AFolderLinkedOutIsNeitherListedNorWrittenInto) {
  const Json value = Json::object();
  run_store_cases(
      root(), outside(),
      {
          {"list binds", [&] { link_folder_out("binds"); },
           [](const ProjectStores& s) { return outcome(s.node_bind->list_bind_files()); },
           leads_out("binds")},
          {"load bind", [] {},
           [](const ProjectStores& s) { return outcome(s.node_bind->load_bind_file("secret")); },
           leads_out("binds/secret.json")},
          {"save bind", [] {},
           [](const ProjectStores& s) { return outcome(s.node_bind->save_bind_file("b", "{}")); },
           leads_out("binds")},
          {"delete bind", [] {},
           [](const ProjectStores& s) { return outcome(s.node_bind->delete_bind_file("secret")); },
           leads_out("binds")},
          {"save node", [&] { link_folder_out("nodes"); },
           [value](const ProjectStores& s) {
             return outcome(s.node_bind->save_node_file("n", value));
           },
           leads_out("nodes")},
          {"delete node", [] {},
           [](const ProjectStores& s) { return outcome(s.node_bind->delete_node_file("secret")); },
           leads_out("nodes")},
          {"load records", [&] { link_folder_out("AssetMetadata"); },
           [](const ProjectStores& s) { return outcome(s.assets->load_asset_records()); },
           leads_out("AssetMetadata")},
          {"save record", [] {},
           [](const ProjectStores& s) { return outcome(s.assets->save_asset_records("a", "{}")); },
           leads_out("AssetMetadata")},
          {"delete record", [] {},
           [](const ProjectStores& s) { return outcome(s.assets->delete_asset_record("secret")); },
           leads_out("AssetMetadata")},
          {"save settings", [&] { link_folder_out("config"); },
           [value](const ProjectStores& s) {
             return outcome(s.project_files->save_config_file("todos.json", value));
           },
           leads_out("config")},
      });
}

// Opening a pipe for reading normally waits until something opens it for writing, and reading
// /dev/zero never reaches an end, so a careless load would hang here. The time limit turns such a
// hang into a failed test. The device sits behind a link, so it is refused for leading out of the
// project.
TEST_F(HostileProject, APipeOrADeviceIsAnErrorNeverAWait) {
  std::vector<fs::path> pipes;
  // Gives back a function that makes the pipe only when its case is arranged. `pipes` is captured
  // by reference and grows as the cases run, so it must outlive them; `relative` is a copied
  // pointer and needs a string that lasts, such as the literals below.
  const auto pipe_at = [&](const char* relative) {
    return [this, &pipes, relative] {
      // A failure here leaves only this function; the case still runs and then fails on its
      // expected text.
      ASSERT_TRUE(vp::testing::make_fifo(root() / relative));
      pipes.push_back(root() / relative);
    };
  };
  const std::vector<StoreCase> cases = {
      {"node file", pipe_at("nodes/f.json"),
       [](const ProjectStores& s) { return outcome(s.node_bind->load_node_file("f")); },
       not_regular("nodes/f.json")},
      {"bind file", pipe_at("binds/f.json"),
       [](const ProjectStores& s) { return outcome(s.node_bind->load_bind_file("f")); },
       not_regular("binds/f.json")},
      {"metadata", pipe_at("project.json.vpen"),
       [](const ProjectStores& s) { return outcome(s.project_files->load_project_json()); },
       not_regular("project.json.vpen")},
      {"interface state", pipe_at("ui_state.json"),
       [](const ProjectStores& s) { return outcome(s.project_files->load_ui_state_json()); },
       not_regular("ui_state.json")},
      {"record", pipe_at("AssetMetadata/f.json"),
       [](const ProjectStores& s) { return outcome(s.assets->load_asset_records()); },
       not_regular("AssetMetadata/f.json")},
      {"device behind a link",
       [&] { fs::create_symlink("/dev/zero", root() / "nodes" / "z.json"); },
       [](const ProjectStores& s) { return outcome(s.node_bind->load_node_file("z")); },
       leads_out("nodes/z.json")},
  };
  // A loop of its own, because the time limit is also handed the pipes made so far. Pipes from
  // earlier cases stay in place; the cases use different files or folders, so they do not disturb
  // one another.
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const ProjectStores stores = create_project_stores_at(root());
    auto result =
        vp::testing::within_time_limit([stores, run = c.run] { return run(stores); }, pipes);
    ASSERT_TRUE(result) << "the operation waited on a file";
    EXPECT_EQ(*result, c.expected);
  }
}

}  // namespace
}  // namespace vp::storage
