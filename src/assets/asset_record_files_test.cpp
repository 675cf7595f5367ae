/*
 * Checks how asset record files are identified, loaded, rewritten, retitled and stamped, by laying
 * out files in temporary project folders and then comparing the bytes on disk and the loaded maps.
 * Most cases follow one path: write record text, set the files' modification times, call one
 * public function, then read back both the file that should have changed and those that should
 * not. The times matter because a load picks among copies of one id by last-write time, so they
 * have to be set after the content is written. Expected stamps come from a manually set clock.
 * Cases that need symbolic links or enforced permissions skip themselves where the system does not
 * provide them.
 */
#include "assets/asset_record_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <vector>

#include "assets/test_support.hpp"
#include "base/uuid.hpp"
#include "logging/log_manager.hpp"
#include "platform/clock.hpp"
#include "project/asset_records.hpp"

namespace vp::assets {
namespace {

namespace fs = std::filesystem;
using testing::make_record;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Lower-case, hyphenated and 36 characters long, the only form that is recognised in a file name.
// It contains hex letters, so the upper-case variants used below really differ from it. The second
// id differs only in its last group.
constexpr const char* kRecordId = "0195726d-1a2b-7c3d-8e4f-0123456789ab";
constexpr const char* kOtherId = "0195726d-1a2b-7c3d-8e4f-ba9876543210";

// This is the serializer write_asset_metadata uses, so comparing it with a file's content checks
// every byte. A rename prints through json::to_pretty instead, so the rename tests also require
// the two to agree on layout and member order.
std::string record_text(const AssetMetadata& r) {
  return project::asset_metadata_to_pretty_json(r);
}

// ---- Ids from file names -----------------------------------------------------

TEST(AssetIdFromFileName, TheIdAtTheEndOfTheStem) {
  const std::string id = kRecordId;
  struct Case {
    fs::path file;
    std::optional<std::string> id;
  };
  // Only the last 36 characters of the stem are looked at. "old-<id>" has 40, so the tail starts
  // at index 4 and is the id. "<id>-copy" has 41, so the tail starts at index 5 as "26d-1a2b",
  // with a hyphen at index 3 where a hex digit must be. The forms with 32 and 35 characters
  // already fail the length test.
  const Case cases[] = {
      {id + ".json", id},
      {"AssetMetadata/" + id + ".json", id},
      {"AssetMetadata/sub/deeper/" + id + ".json", id},
      {"old-" + id + ".json", id},
      {"image_" + id + ".png", id},
      {id, id},                          // no extension: the name is its own stem
      {id + ".json.bak", std::nullopt},  // the stem is "<id>.json"
      {"x" + id + ".tar.gz", std::nullopt},
      {id + "-copy.json", std::nullopt},
      {"0195726D-1A2B-7C3D-8E4F-0123456789AB.json", std::nullopt},
      {"0195726d-1a2b-7c3d-8e4f-0123456789aB.json", std::nullopt},
      {"0195726d1a2b7c3d8e4f0123456789ab.json", std::nullopt},
      {"0195726d-1a2b-7c3d-8e4f-0123456789a.json", std::nullopt},
      {"asset.json", std::nullopt},
      {".json", std::nullopt},
      {"..", std::nullopt},
      {"AssetMetadata/", std::nullopt},
      {"", std::nullopt},
      {std::string("\xff") + id + ".json", std::nullopt},  // stem is not text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asset_id_from_file_name(c.file), c.id) << c.file;
  }
}

// ---- Reading one record file ---------------------------------------------------

class AssetRecordFiles : public ::testing::Test {
 protected:
  // The order of these three members matters: root is initialised from tmp and records from root.
  // The project lies one level below the temporary folder, which leaves room beside it for files
  // that are outside the project.
  TempDir tmp;
  fs::path root = tmp / "project";
  fs::path records = root / "AssetMetadata";

  // Writing a record does not create this folder, so it has to exist before the write tests.
  // "nodes" is not made here, so a test that puts nothing there also covers a load with that
  // folder missing.
  void SetUp() override { fs::create_directories(records); }

  // The path is relative to the project, not to AssetMetadata, so that the same helper can place
  // records in "nodes" as well.
  void put(const fs::path& relative, const AssetMetadata& r) {
    spit(root / relative, record_text(r));
  }

  // Ages count back from one fixed moment, so equal ages are equal times.
  const fs::file_time_type now = fs::file_time_type::clock::now();
  // Call this after the file's last write, since writing content gives the file a new time and
  // loses the age set here.
  void set_time(const fs::path& file, int seconds_ago) const {
    fs::last_write_time(file, now - std::chrono::seconds(seconds_ago));
  }
};

// The free-form `meta` value is set so that the comparison also covers nested JSON surviving the
// trip to disk and back.
TEST_F(AssetRecordFiles, ReadFindsTheRecordNamedByTheId) {
  AssetMetadata r = make_record(kRecordId);
  r.meta = Json::parse(R"({"width":640})");
  put(fs::path("AssetMetadata") / (std::string(kRecordId) + ".json"), r);
  auto read = read_asset_metadata_file(root, kRecordId);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, r);
}

TEST_F(AssetRecordFiles, ReadFailures) {
  // No bytes at all count as valid UTF-8, so this gets past the text check and fails in the
  // parser, which reports column 0.
  spit(records / "empty.json", "");
  // In UTF-8 the byte e9 has to be followed by two continuation bytes. Here a quote follows, so
  // the file is refused before the parser sees it.
  spit(records / "latin1.json", "{\"id\":\"caf\xe9\"}");
  spit(records / "bad.json", project::asset_metadata_to_json(make_record("bad")) + "\n{");
  // This is the file that "../outside" would reach if the id were joined to AssetMetadata. It
  // holds a good record, so a read that followed the id would succeed and fail the test.
  put("outside.json", make_record("outside"));
  // A file named like the record but in a subfolder is not "the" record file.
  put(fs::path("AssetMetadata") / "sub" / (std::string(kRecordId) + ".json"),
      make_record(kRecordId));
  struct Case {
    std::string id;
    std::string error;
  };
  const Case cases[] = {
      {kRecordId, std::string("Asset metadata not found: ") + kRecordId},
      {"missing", "Asset metadata not found: missing"},
      {"empty", "EOF while parsing a value at line 1 column 0"},
      {"latin1", "stream did not contain valid UTF-8"},
      {"bad", "trailing characters at line 2 column 1"},
      // Ids that are not one plain name never reach the file system.
      {"../outside", "Asset metadata not found: ../outside"},
      {"..\\outside", "Asset metadata not found: ..\\outside"},
      {"..", "Asset metadata not found: .."},
      {"", "Asset metadata not found: "},
  };
  for (const Case& c : cases) {
    auto read = read_asset_metadata_file(root, c.id);
    ASSERT_FALSE(read) << c.id;
    EXPECT_EQ(read.error(), c.error) << c.id;
  }
}

// ---- Loading every record -------------------------------------------------------

TEST(AssetRecordLoad, ProjectWithoutFoldersHasNoRecords) {
  // The first call has a project folder with neither subfolder in it, the second has no project
  // folder at all. The lenient load dereferences its result unchecked, so both must come back as
  // an empty map and not as an error.
  TempDir tmp;
  EXPECT_TRUE(load_all_asset_metadata(tmp.path()).empty());
  EXPECT_TRUE(load_all_asset_metadata(tmp / "no-such-project").empty());
}

TEST_F(AssetRecordFiles, LoadKeysRecordsByFileNameOrOwnId) {
  const std::string a = kRecordId;
  const std::string b = kOtherId;
  // The id in the name wins over the one inside, because the record's own id is only the fallback
  // when the name carries none.
  put(fs::path("AssetMetadata") / (a + ".json"), make_record("id-inside-differs"));
  put(fs::path("AssetMetadata") / "sub" / ("old-" + b + ".json"), make_record(b));
  put(fs::path("AssetMetadata") / "named-freely.json", make_record("free"));
  put(fs::path("nodes") / "stray-record.json", make_record("in-nodes"));
  // Not records: a node file, broken text, another extension, upper case.
  spit(root / "nodes" / "chapter.json", R"({"id":"n1","kind":"text","content":[]})");
  spit(records / "broken.json", "{");
  put(fs::path("AssetMetadata") / "ignored.txt", make_record("txt"));
  // The extension is compared exactly, so ".JSON" does not count as ".json".
  put(fs::path("AssetMetadata") / "ignored.JSON", make_record("upper"));
  // A name that is only a leading dot and letters has no extension for std::filesystem: the stem
  // is ".json" and the extension is empty, so the file is passed over.
  put(fs::path("AssetMetadata") / ".json", make_record("dotfile"));

  const auto all = load_all_asset_metadata(root);
  std::set<std::string> keys;
  for (const auto& [key, record] : all) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{a, b, "free", "in-nodes"}));
  EXPECT_EQ(all.at(a).id, "id-inside-differs");  // the name's id is the key, unchecked
  EXPECT_EQ(all.at(b), make_record(b));
}

TEST_F(AssetRecordFiles, LoadTakesTheCopyLastWrittenEarliest) {
  const std::string id = kRecordId;
  // None of the three is AssetMetadata/<id>.json, so none has precedence by name and the write
  // time alone decides. The copy in "nodes" has the plain name, but that counts only directly
  // inside AssetMetadata.
  const fs::path first = records / ("a-" + id + ".json");  // first in walk order
  const fs::path second = records / ("b-" + id + ".json");
  const fs::path in_nodes = root / "nodes" / (id + ".json");  // walked last
  put(fs::path("AssetMetadata") / first.filename(), make_record(id, "A"));
  put(fs::path("AssetMetadata") / second.filename(), make_record(id, "B"));
  put(fs::path("nodes") / in_nodes.filename(), make_record(id, "N"));

  struct Case {
    int a_age, b_age, n_age;  // seconds before now
    const char* title;
  };
  // Candidates are compared in walk order, and a later one replaces the held one only if it is
  // strictly older. With ages 100, 200 and 50, B replaces A and N does not replace B. With three
  // equal ages nothing is strictly older, so A stays.
  const Case cases[] = {
      {100, 200, 50, "B"},                         // the later-read copy is older
      {300, 200, 50, "A"},  {100, 100, 100, "A"},  // all equal: the first one read
      {100, 200, 900, "N"},                        // a record in nodes counts like any other
      {100, 100, 50, "A"},
  };
  for (const Case& c : cases) {
    set_time(first, c.a_age);
    set_time(second, c.b_age);
    set_time(in_nodes, c.n_age);
    const auto all = load_all_asset_metadata(root);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.at(id).title, c.title) << c.a_age << "/" << c.b_age << "/" << c.n_age;
  }
}

TEST_F(AssetRecordFiles, LoadReadsTheFileNamedByTheIdAndLogsTheOthers) {
  const std::string id = kRecordId;
  // Each copy resolves to the same id in a different way: a prefixed name, a subfolder, the id
  // inside the record, and the "nodes" folder. None of them may beat the file named by the id.
  const std::vector<fs::path> stale = {
      records / ("old-" + id + ".json"),
      records / "sub" / (id + ".json"),
      records / (id + " (conflicted copy).json"),  // keyed by the id inside
      root / "nodes" / (id + ".json"),
  };
  for (const fs::path& file : stale) {
    spit(file, record_text(make_record(id, "Stale")));
    set_time(file, 900);
  }
  put(fs::path("AssetMetadata") / (id + ".json"), make_record(id, "Current"));
  // The current file is made the newest, so choosing by age alone would return a stale copy. Only
  // the precedence of the file named by the id can produce "Current".
  set_time(records / (id + ".json"), 10);

  // The warning goes to stderr only while no global log manager is set. With one set, the capture
  // below would stay empty.
  ASSERT_EQ(logging::global_log_manager_if_set(), nullptr);
  ::testing::internal::CaptureStderr();
  const auto all = load_all_asset_metadata(root);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.at(id).title, "Current");
  // This runs after the capture has ended because the strict load logs the same duplicate again,
  // which would break the count of one line below.
  auto strict = load_all_asset_metadata_strict(root);
  ASSERT_TRUE(strict) << strict.error();
  EXPECT_EQ(*strict, all);

  EXPECT_TRUE(logged.starts_with("[assets][Warn] Asset record \"" + id +
                                 "\" is held by more than one file: reading \"" +
                                 (records / (id + ".json")).string() + "\", passing over "))
      << logged;
  // One line is logged per id, not per copy: the four files passed over are joined into a single
  // list.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  for (const fs::path& file : stale) {
    EXPECT_NE(logged.find("\"" + file.string() + "\""), std::string::npos) << file;
  }

  // Every copy is listed for the callers that must keep what any of them names.
  auto files = load_all_asset_record_files_strict(root);
  ASSERT_TRUE(files) << files.error();
  std::set<fs::path> listed;
  for (const AssetRecordFile& f : *files) {
    EXPECT_EQ(f.id, id);
    EXPECT_EQ(f.record.title, f.file == records / (id + ".json") ? "Current" : "Stale") << f.file;
    listed.insert(f.file);
  }
  std::set<fs::path> expected(stale.begin(), stale.end());
  expected.insert(records / (id + ".json"));
  // This call does not choose among copies, so all five files come back, each under the same id.
  EXPECT_EQ(listed, expected);
}

TEST_F(AssetRecordFiles, LinksAreNotRecordFiles) {
  const fs::path outside = tmp / "elsewhere" / (std::string(kRecordId) + ".json");
  spit(outside, record_text(make_record(kRecordId, "Outside")));
  std::error_code ec;
  fs::create_symlink(outside, records / (std::string(kRecordId) + ".json"), ec);
  if (ec) GTEST_SKIP() << "symbolic links unavailable: " << ec.message();

  EXPECT_TRUE(load_all_asset_metadata(root).empty());
  auto read = read_asset_metadata_file(root, kRecordId);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), std::string("Asset metadata not found: ") + kRecordId);
  // A link is never a candidate, so no file is found to hold the id and the write falls back to
  // AssetMetadata/<id>.json. That path is checked without following links, found to be one, and
  // refused.
  const Status written = write_asset_metadata(root, make_record(kRecordId, "Changed"));
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("is a symbolic link"), std::string::npos) << written.error();
  // Two kinds of damage are ruled out: writing through the link into the file outside, and
  // replacing the link with a regular file.
  EXPECT_EQ(slurp(outside), record_text(make_record(kRecordId, "Outside")));
  EXPECT_TRUE(fs::is_symlink(records / (std::string(kRecordId) + ".json")));
}

TEST_F(AssetRecordFiles, StrictLoadReadsWhatTheLenientOneDoes) {
  const std::string a = kRecordId;
  const std::string b = kOtherId;
  put(fs::path("AssetMetadata") / (a + ".json"), make_record("id-inside-differs"));
  put(fs::path("AssetMetadata") / "sub" / ("old-" + b + ".json"), make_record(b));
  put(fs::path("AssetMetadata") / "named-freely.json", make_record("free"));
  put(fs::path("nodes") / "stray-record.json", make_record("in-nodes"));
  // Node files, and files of other extensions, are no record files.
  spit(root / "nodes" / "chapter.json", R"({"id":"n1","kind":"text","content":[]})");
  // Bytes that are not text are tolerated below "nodes" even by the strict load, because a file
  // there need not be a record. The same bytes below AssetMetadata make it fail.
  spit(root / "nodes" / "latin1.json", "{\"id\":\"caf\xe9\"}");
  spit(records / "notes.txt", "{");
  auto strict = load_all_asset_metadata_strict(root);
  ASSERT_TRUE(strict) << strict.error();
  EXPECT_EQ(*strict, load_all_asset_metadata(root));
  // The four are the two ids taken from file names, "free" and "in-nodes". Equality with the
  // lenient map alone would also hold if both were missing the same record.
  EXPECT_EQ(strict->size(), 4u);

  TempDir empty;
  auto none = load_all_asset_metadata_strict(empty / "no-such-project");
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
}

TEST_F(AssetRecordFiles, StrictLoadFailsOnTheFirstRecordItCannotUse) {
  // One good record stays in place throughout, so the lenient load has exactly one to return while
  // the strict load fails on the other file.
  put(fs::path("AssetMetadata") / (std::string(kRecordId) + ".json"), make_record(kRecordId));
  struct Case {
    const char* name;
    std::string bytes;
    std::string error_start;
  };
  // The first case fails in the parser and the second in the UTF-8 check before it. Both are
  // reported with the same prefix and the file's path.
  const Case cases[] = {
      {"garbage.json", "[", "Cannot read the asset record "},
      {"latin1.json", "{\"id\":\"caf\xe9\"}", "Cannot read the asset record "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(records / "sub" / c.name, c.bytes);
    auto strict = load_all_asset_metadata_strict(root);
    ASSERT_FALSE(strict);
    EXPECT_TRUE(strict.error().starts_with(c.error_start)) << strict.error();
    EXPECT_NE(strict.error().find(c.name), std::string::npos) << strict.error();
    // The lenient reading passes over the same file.
    EXPECT_EQ(load_all_asset_metadata(root).size(), 1u);
    // Removed so that the next case fails on its own file and not on one left over from this case.
    fs::remove(records / "sub" / c.name);
  }
}

TEST_F(AssetRecordFiles, StrictLoadRefusesALinkedRecordFile) {
  const fs::path outside = tmp / "elsewhere" / (std::string(kRecordId) + ".json");
  spit(outside, record_text(make_record(kRecordId, "Outside")));
  std::error_code ec;
  fs::create_symlink(outside, records / (std::string(kRecordId) + ".json"), ec);
  if (ec) GTEST_SKIP() << "symbolic links unavailable: " << ec.message();
  // The lenient load passes over the same link without a word. The strict one has to fail, since
  // its caller relies on knowing every record and the link's content is never looked at.
  auto strict = load_all_asset_metadata_strict(root);
  ASSERT_FALSE(strict);
  EXPECT_NE(strict.error().find("is a symbolic link"), std::string::npos) << strict.error();
}

TEST_F(AssetRecordFiles, StrictLoadFailsOnAFileItCannotRead) {
  const fs::path file = records / (std::string(kRecordId) + ".json");
  put(fs::path("AssetMetadata") / file.filename(), make_record(kRecordId));
  fs::permissions(file, fs::perms::none);
  // Some accounts can open a file regardless of its permission bits. Trying it first tells whether
  // the read below can fail at all.
  if (std::ifstream(file).is_open()) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    GTEST_SKIP() << "permissions are not enforced here";
  }
  auto strict = load_all_asset_metadata_strict(root);
  // The permissions are restored before the first assertion, because a failing ASSERT leaves the
  // test at once and the file would stay unreadable.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().starts_with("Cannot read ")) << strict.error();
  EXPECT_NE(strict.error().find(kRecordId), std::string::npos) << strict.error();
}

// ---- Writing --------------------------------------------------------------------

// Whatever files hold the record, the write goes where the next load reads
// it from, and files of other extensions are left alone.
TEST_F(AssetRecordFiles, WriteGoesToTheFileALoadReads) {
  const std::string id = kRecordId;
  struct File {
    std::string name;  // below AssetMetadata, or "nodes/…" below the project
    int age;           // seconds before now
  };
  struct Case {
    const char* label;
    std::vector<File> files;
    std::string target;
  };
  const Case cases[] = {
      {"only a copy in a subfolder", {{"sub/old-" + id + ".json", 10}}, "sub/old-" + id + ".json"},
      {"other extensions are no records",
       {{id, 10}, {id + ".bak", 10}, {"sub/" + id + ".txt", 10}},
       id + ".json"},
      {"the file named by the id before an older copy",
       {{"a-" + id + ".json", 900}, {id + ".json", 10}},
       id + ".json"},
      // Written over, the oldest copy would be the newest: the file named
      // by the id, which a load prefers, takes the update.
      {"copies without it",
       {{"old-" + id + ".json", 900}, {"zz/new-" + id + ".json", 10}},
       id + ".json"},
      {"a record in nodes", {{"nodes/" + id + ".json", 10}}, "nodes/" + id + ".json"},
  };
  // Maps a case's short name to its real path: names starting with "nodes/" are taken from the
  // project folder, others from AssetMetadata.
  const auto place = [](const fs::path& project, const std::string& name) {
    return name.starts_with("nodes/") ? project / name : project / "AssetMetadata" / name;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own project, so that a file written for one cannot become another copy of
    // the id in the next.
    TempDir local;
    const fs::path project = local / "p";
    fs::create_directories(project / "AssetMetadata");
    for (const File& f : c.files) {
      spit(place(project, f.name), record_text(make_record(id, "Old")));
      fs::last_write_time(place(project, f.name), now - std::chrono::seconds(f.age));
    }

    AssetMetadata updated = make_record(id, "New");
    // Set besides the title to show that the whole record is written, not only the member that
    // usually changes.
    updated.note = Json("carried");
    ASSERT_TRUE(write_asset_metadata(project, updated));
    EXPECT_EQ(slurp(place(project, c.target)), record_text(updated));
    // This is the point of choosing the target. In the case of copies without the plain name, the
    // 900-second-old file still exists, yet the new AssetMetadata/<id>.json is what gets loaded.
    EXPECT_EQ(load_all_asset_metadata(project).at(id), updated);
    for (const File& f : c.files) {
      // In two cases the target is not among the files laid out. Nothing is skipped there, and
      // every original file must be unchanged.
      if (f.name == c.target) continue;
      EXPECT_EQ(slurp(place(project, f.name)), record_text(make_record(id, "Old"))) << f.name;
    }
  }
}

TEST_F(AssetRecordFiles, WriteCreatesTheFileNamedByTheId) {
  const AssetMetadata r = make_record(kOtherId);
  ASSERT_TRUE(write_asset_metadata(root, r));
  EXPECT_EQ(slurp(records / (std::string(kOtherId) + ".json")), record_text(r));
  auto back = read_asset_metadata_file(root, kOtherId);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, r);

  // Ids without the UUID form are written by name too.
  ASSERT_TRUE(write_asset_metadata(root, make_record("cover")));
  EXPECT_TRUE(fs::is_regular_file(records / "cover.json"));
}

TEST_F(AssetRecordFiles, RecordNamedWithoutItsIdIsRewrittenInPlace) {
  const std::string id = kRecordId;
  const fs::path free_name = records / "named-freely.json";
  put(fs::path("AssetMetadata") / free_name.filename(), make_record(id, "Original"));
  ASSERT_EQ(load_all_asset_metadata(root).at(id).title, "Original");

  ASSERT_TRUE(write_asset_metadata(root, make_record(id, "Rewritten")));
  EXPECT_EQ(slurp(free_name), record_text(make_record(id, "Rewritten")));
  // The single file holding the id is rewritten where it is. A second file named by the id would
  // leave two copies, with the old title in one of them.
  EXPECT_FALSE(fs::exists(records / (id + ".json")));
  EXPECT_EQ(load_all_asset_metadata(root).at(id).title, "Rewritten");
}

TEST(AssetRecordWrite, MissingFolderFailsWithTheSystemText) {
  TempDir tmp;
  const Status written = write_asset_metadata(tmp.path(), make_record(kRecordId));
  ASSERT_FALSE(written);
  // Error 2 is "no such file or directory" on POSIX systems: the record's path is valid, but its
  // parent folder does not exist.
  EXPECT_NE(written.error().find("(os error 2)"), std::string::npos) << written.error();
  EXPECT_FALSE(fs::exists(tmp / "AssetMetadata"));
}

TEST_F(AssetRecordFiles, IdsThatAreNoPlainNameAreNeverJoinedIntoAPath) {
  const char* ids[] = {"../escaped", "..\\escaped", "sub/inner", "..", ".", "", "c:evil", "a\nb"};
  for (const char* id : ids) {
    // Loaded from a file whose name carries no id, so it is keyed by its own.
    TempDir local;
    const fs::path project = local / "p";
    spit(project / "AssetMetadata" / "free.json", record_text(make_record(id)));
    ASSERT_EQ(load_all_asset_metadata(project).count(id), 1u) << id;

    // Lists everything below the temporary folder, not just the project, so that a file written
    // outside AssetMetadata or outside the project by an id such as "../escaped" would show up.
    const auto files_below = [&] {
      std::set<fs::path> files;
      for (const auto& e : fs::recursive_directory_iterator(local.path())) {
        if (e.is_regular_file()) files.insert(e.path());
      }
      return files;
    };
    // The record is rewritten where it was read from ...
    ASSERT_TRUE(write_asset_metadata(project, make_record(id, "Moved"))) << id;
    EXPECT_EQ(slurp(project / "AssetMetadata" / "free.json"),
              record_text(make_record(id, "Moved")));
    EXPECT_EQ(files_below(), (std::set<fs::path>{project / "AssetMetadata" / "free.json"})) << id;

    // ... and one that no file holds cannot be written by name.
    fs::remove(project / "AssetMetadata" / "free.json");
    // With its only file gone, the record has no place to be rewritten, so a path would have to be
    // made from the id. That is refused before anything is written.
    const Status written = write_asset_metadata(project, make_record(id, "Moved"));
    ASSERT_FALSE(written) << id;
    EXPECT_TRUE(written.error().starts_with("Cannot write the asset record: Invalid id"))
        << written.error();
    EXPECT_TRUE(files_below().empty()) << id;
  }
}

// ---- Title rename -----------------------------------------------------------------

TEST_F(AssetRecordFiles, RenameSetsTheTitleAndTheStamp) {
  const std::string id = kRecordId;
  AssetMetadata r = make_record(id, "Old");
  // Filled in so that the comparison of the whole file shows the rename leaving the other members
  // alone.
  r.todos = std::vector<project::AssetTodoItem>{{"t1", "crop", true}};
  const fs::path file = records / "sub" / ("copy-" + id + ".json");
  spit(file, record_text(r));
  // The value is 2025-03-07T09:05:01.042 in UTC. The nine-hour offset turns it into
  // 18:05:01.042+09:00 in the stamp.
  const platform::ManualClock clock(SysTime{std::chrono::milliseconds{1741338301042}},
                                    std::chrono::hours{9});

  // The spaces around the title are deliberate: it is stored exactly as given, untrimmed.
  ASSERT_TRUE(rename_asset_metadata_title(root, id, "  New title ", clock));
  AssetMetadata expected = r;
  expected.title = "  New title ";
  expected.updated_at = "2025-03-07T18:05:01.042+09:00";
  EXPECT_EQ(slurp(file), record_text(expected));
  EXPECT_FALSE(fs::exists(records / (id + ".json")));
}

// Files of other extensions come first in walk order here, and an older copy
// would win without the file named by the id.
TEST_F(AssetRecordFiles, RenameGoesToTheFileALoadReads) {
  const std::string id = kRecordId;
  const std::vector<fs::path> others = {records / id, records / (id + ".bak"),
                                        records / ("a-" + id + ".json")};
  for (const fs::path& file : others) {
    spit(file, record_text(make_record(id, "Old")));
    set_time(file, 900);
  }
  put(fs::path("AssetMetadata") / (id + ".json"), make_record(id, "Old"));
  const platform::ManualClock clock(SysTime{std::chrono::milliseconds{1741338301042}});

  ASSERT_TRUE(rename_asset_metadata_title(root, id, "New", clock));
  AssetMetadata expected = make_record(id, "New");
  expected.updated_at = "2025-03-07T09:05:01.042+00:00";
  EXPECT_EQ(slurp(records / (id + ".json")), record_text(expected));
  EXPECT_EQ(load_all_asset_metadata(root).at(id), expected);
  for (const fs::path& file : others) {
    EXPECT_EQ(slurp(file), record_text(make_record(id, "Old"))) << file;
  }

  // A record in a file named without the id is renamed where it is.
  const fs::path free_name = records / "free.json";
  spit(free_name, record_text(make_record(kOtherId, "Old")));
  ASSERT_TRUE(rename_asset_metadata_title(root, kOtherId, "Free", clock));
  AssetMetadata free_expected = make_record(kOtherId, "Free");
  free_expected.updated_at = "2025-03-07T09:05:01.042+00:00";
  EXPECT_EQ(slurp(free_name), record_text(free_expected));
  EXPECT_FALSE(fs::exists(records / (std::string(kOtherId) + ".json")));
}

TEST_F(AssetRecordFiles, RenameKeepsMembersItDoesNotKnow) {
  const std::string id = kRecordId;
  // Laid out exactly as the pretty printer writes it, since the result is compared byte for byte.
  // The unknown members sit between and after the known ones, and "z" stands before "a", so any
  // reordering or sorting of keys would show.
  const std::string before = R"({
  "id": ")" + id + R"(",
  "extra_field": 42,
  "asset_type": "image",
  "source": "relative",
  "path": "resources/cover.png",
  "title": "Old",
  "kind": {
    "blob": null
  },
  "created_at": "2025-01-01T00:00:00+09:00",
  "updated_at": "2025-01-01T00:00:00+09:00",
  "plugin": {
    "z": [
      1,
      "two"
    ],
    "a": null
  }
})";
  std::string after = before;
  after.replace(after.find("\"Old\""), 5, "\"New\"");
  const std::string old_stamp = "\"2025-01-01T00:00:00+09:00\"";
  // `created_at` holds the same text earlier in the file. Searching from the end finds
  // `updated_at`, the only stamp a rename may change.
  after.replace(after.rfind(old_stamp), old_stamp.size(), "\"2025-03-07T18:05:01.042+09:00\"");
  spit(records / (id + ".json"), before);
  const platform::ManualClock clock(SysTime{std::chrono::milliseconds{1741338301042}},
                                    std::chrono::hours{9});

  ASSERT_TRUE(rename_asset_metadata_title(root, id, "New", clock));
  EXPECT_EQ(slurp(records / (id + ".json")), after);
}

TEST(AssetRecordRename, Failures) {
  TempDir tmp;
  const std::string id = kRecordId;
  const std::string not_found = "Asset meta for id " + id + " not found";
  const platform::ManualClock clock;

  // No folder at all.
  auto r = rename_asset_metadata_title(tmp.path(), id, "T", clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), not_found);

  // A folder without a record file holding the id: files of other extensions
  // are no record files, and the others hold other ids.
  spit(tmp / "AssetMetadata" / (id + ".bak"), record_text(make_record(id)));
  spit(tmp / "AssetMetadata" / id, record_text(make_record(id)));
  spit(tmp / "AssetMetadata" / "free.json", record_text(make_record(kOtherId)));
  spit(tmp / "AssetMetadata" / (id + "-copy.json"), record_text(make_record(kOtherId)));
  r = rename_asset_metadata_title(tmp.path(), id, "T", clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), not_found);
  EXPECT_EQ(slurp(tmp / "AssetMetadata" / (id + ".bak")), record_text(make_record(id)));
  EXPECT_EQ(slurp(tmp / "AssetMetadata" / id), record_text(make_record(id)));

  // A file that does not parse is left as it was.
  spit(tmp / "AssetMetadata" / (id + ".json"), R"({"id":"x"})");
  r = rename_asset_metadata_title(tmp.path(), id, "T", clock);
  ASSERT_FALSE(r);
  // The broken file is no candidate, so the rename first finds no record for the id. It then looks
  // for a file with the id in its name and returns that file's parse error. The text is 10
  // characters long, which gives column 10.
  EXPECT_EQ(r.error(), "missing field `asset_type` at line 1 column 10");
  EXPECT_EQ(slurp(tmp / "AssetMetadata" / (id + ".json")), R"({"id":"x"})");
}

// ---- Stamps ----------------------------------------------------------------------

TEST(AssetRecordStamps, TimestampIsLocalWithNumericOffset) {
  using namespace std::chrono;
  const SysTime base{seconds{1741338301}};  // 2025-03-07T09:05:01Z
  struct Case {
    nanoseconds fraction;
    seconds offset;
    const char* text;
  };
  // The fraction is printed with 0, 3, 6 or 9 digits, as many groups of three as the value needs:
  // 42 ms gives .042 and 42001 µs gives .042001. A negative offset moves the clock back, so 09:05
  // at -05:30 reads 03:35.
  const Case cases[] = {
      {nanoseconds{0}, seconds{0}, "2025-03-07T09:05:01+00:00"},
      {milliseconds{42}, seconds{0}, "2025-03-07T09:05:01.042+00:00"},
      {microseconds{42001}, hours{9}, "2025-03-07T18:05:01.042001+09:00"},
      {nanoseconds{1}, -hours{5} - minutes{30}, "2025-03-07T03:35:01.000000001-05:30"},
  };
  for (const Case& c : cases) {
    const platform::ManualClock clock(base + duration_cast<SysTime::duration>(c.fraction),
                                      c.offset);
    EXPECT_EQ(asset_record_timestamp(clock), c.text);
  }
}

TEST(AssetRecordStamps, NewIdsAreLowerCaseVersion7AndIncrease) {
  std::string previous;
  for (int i = 0; i < 50; ++i) {
    const std::string id = new_asset_id();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(asset_id_from_file_name(id + ".json"), id);  // lower-case hyphenated form
    auto parsed = parse_uuid(id);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->version(), 7u);
    // Version 7 ids begin with their timestamp, and the text has a fixed width in lower-case hex,
    // so comparing strings compares the ids. Many of the 50 can fall within one millisecond and
    // must still increase strictly.
    EXPECT_GT(id, previous);
    previous = id;
  }
}

// A record folder that is a link out of the project is neither read nor
// written: the records elsewhere belong to someone else.
TEST(AssetRecordFolderLinkedOut, IsNeitherReadNorWritten) {
  TempDir tmp;
  const fs::path root = tmp / "project";
  const fs::path elsewhere = tmp / "elsewhere";
  // Only the project folder is created, because AssetMetadata itself has to be made as a link
  // below.
  fs::create_directories(root);
  const fs::path outside_file = elsewhere / (std::string(kRecordId) + ".json");
  spit(outside_file, record_text(make_record(kRecordId, "Outside")));
  std::error_code ec;
  fs::create_directory_symlink(elsewhere, root / "AssetMetadata", ec);
  if (ec) GTEST_SKIP() << "symbolic links unavailable: " << ec.message();
  const std::string before = slurp(outside_file);
  const platform::ManualClock clock(SysTime{std::chrono::milliseconds{1741338301042}},
                                    std::chrono::hours{0});

  EXPECT_FALSE(rename_asset_metadata_title(root, kRecordId, "Renamed", clock));
  EXPECT_FALSE(write_asset_metadata(root, make_record(kRecordId, "Written")));
  EXPECT_TRUE(load_all_asset_metadata(root).empty());
  // The lenient load treats the folder as if it held nothing. The strict one may not: the link
  // exists, so it does not count as a missing folder, and the caller gets an error instead of an
  // empty map.
  EXPECT_FALSE(load_all_asset_metadata_strict(root));
  EXPECT_EQ(slurp(outside_file), before);
  // Unchanged bytes alone would not reveal a new file, so the entries are counted too: the folder
  // must still hold just the one record.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vp::assets
