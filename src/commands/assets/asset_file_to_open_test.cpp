/*
 * Runs the command against a real broker and a project in a temporary folder, with asset records
 * written straight to disk as a sender could have written them. The fixture creates the project,
 * put adds a record, and open calls the command with the project's root. One test walks a table of
 * accepted and refused records; the other covers the folder answer and a call with no project.
 */
#include "commands/assets/asset_file_to_open.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/paths.hpp"
#include "project/asset_records.hpp"
#include "storage/broker/test_support.hpp"
#include "storage/test_support.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;
using storage::BrokerRequest;
using storage::testing::make_record;
using storage::testing::RunningBroker;
using storage::testing::spit;
using storage::testing::TempDir;

// A received project whose records point at what its sender chose.
class AssetFileToOpen : public ::testing::Test {
 protected:
  // The project has to exist before records are put into it. create_directories accepts folders
  // that are already there, so it does not matter which of them CreateProject made.
  void SetUp() override {
    auto meta = broker.state().call(
        BrokerRequest::CreateProject{.path = path_to_utf8(root()), .name = "P"});
    ASSERT_TRUE(meta) << meta.error();
    fs::create_directories(root() / "AssetMetadata");
    fs::create_directories(root() / "resources");
  }
  fs::path root() const { return tmp.path() / "project"; }
  // Writes the record's file without asking the broker, so a path the application itself would not
  // store can still be tested.
  void put(const std::string& id, const std::string& type, const std::string& source,
           const std::string& path) {
    spit(root() / "AssetMetadata" / (id + ".json"),
         project::asset_metadata_to_pretty_json(make_record(id, type, source, path)));
  }
  Result<Json> open(const std::string& id, bool folder = false) {
    return cmd_asset_file_to_open(Json{{"assetId", id}, {"folder", folder}}, broker.state(),
                                  root());
  }

  // Members are destroyed in reverse order, so the broker goes first, while the folder it works in
  // is still held.
  TempDir tmp;
  RunningBroker broker;
};

TEST_F(AssetFileToOpen, OpensOnlyTheWritersOwnFiles) {
  // The content starts with the PNG signature, so a refusal of one of these files must come from
  // its name, place or permissions.
  const std::string png = "\x89PNG\r\n\x1A\nxx";
  spit(root() / "resources" / "moon.png", png);
  spit(root() / "resources" / "run.sh", "#!/bin/sh\n");
  spit(root() / "resources" / "tool.png", png);
  // tool.png differs from moon.png only in name and in this one permission bit, which is what the
  // "exec" case depends on.
  fs::permissions(root() / "resources" / "tool.png", fs::perms::owner_exec, fs::perm_options::add);
  spit(root() / "resources" / ".secret.png", png);
  fs::create_directories(root() / ".hidden");
  spit(root() / ".hidden" / "a.png", png);
  spit(tmp.path() / "outside.png", png);
  // The record's path, "resources/link.png", holds no ".." and looks harmless as text; only
  // following the link shows that it leaves the project.
  fs::create_symlink(tmp.path() / "outside.png", root() / "resources" / "link.png");
  spit(tmp.path() / ".config" / "key.png", png);
  const std::string outside = path_to_utf8(tmp.path() / "outside.png");

  struct Case {
    std::string id, type, source, path;
    std::string want;  // the path opened, or "!" and the start of the refusal
  };
  const Case cases[] = {
      {"ok", "image", "relative", "resources/moon.png",
       path_to_utf8(root() / "resources/moon.png")},
      {"abs", "image", "absolute", outside, outside},
      {"passwd", "image", "absolute", "/etc/passwd",
       "!Asset file \"/etc/passwd\" is not a file of"},
      {"absexe", "image", "absolute", "/bin/sh", "!"},
      {"climb", "image", "relative", "../../x", "!"},
      {"climb2", "image", "relative", "../outside.png", "!"},
      {"rooted", "image", "managed", "/etc/passwd", "!"},
      {"link", "image", "relative", "resources/link.png", "!"},
      {"script", "image", "relative", "resources/run.sh", "!"},
      {"exec", "image", "relative", "resources/tool.png", "!"},
      {"dotfile", "image", "relative", "resources/.secret.png", "!Refusing to open the hidden"},
      {"dotdir", "image", "relative", ".hidden/a.png", "!Refusing to open the hidden"},
      {"absdot", "image", "absolute", path_to_utf8(tmp.path() / ".config" / "key.png"),
       "!Refusing to open the hidden"},
      {"web", "image", "web", "https://example.com/a.png", "!A web asset has no file"},
      {"missing", "image", "relative", "resources/gone.png", "!Asset file"},
  };
  for (const Case& c : cases) put(c.id, c.type, c.source, c.path);
  for (const Case& c : cases) {
    auto opened = open(c.id);
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(opened) << c.id << " opened " << opened->dump();
      // For a bare "!" the rest is the empty text, which every message starts with, so such a case
      // asks for a refusal but not for its wording.
      EXPECT_TRUE(opened.error().starts_with(c.want.substr(1))) << c.id << ": " << opened.error();
    } else {
      ASSERT_TRUE(opened) << c.id << ": " << opened.error();
      EXPECT_EQ(opened->get<std::string>(), c.want) << c.id;
    }
  }
  EXPECT_FALSE(open("no-such-asset"));
}

TEST_F(AssetFileToOpen, FolderIsTheFilesOwnAndNeedsAnOpenProject) {
  spit(root() / "resources" / "moon.png", "\x89PNG\r\n\x1A\nxx");
  put("ok", "image", "relative", "resources/moon.png");
  auto folder = open("ok", true);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->get<std::string>(), path_to_utf8(root() / "resources"));
  // The record "ok" exists, so the refusal can only come from the empty project path. Leaving out
  // "folder" also shows that the argument is optional.
  auto closed = cmd_asset_file_to_open(Json{{"assetId", "ok"}}, broker.state(), fs::path());
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "No project is open");
}

}  // namespace
}  // namespace vp::commands
