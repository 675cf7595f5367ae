/*
 * Runs the project layout code against real temporary folders and compares the resulting files
 * byte for byte. Fixed ids and a fixed clock make a new project's content predictable, while one
 * test uses the default source and checks only the shape of its ids and times. Other tests cover
 * refusal of an existing project, blocked folders, the id rule, the sample project's path and the
 * extension guess.
 */
#include "project/project_layout.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "project/project_bind.hpp"
#include "project/project_metadata.hpp"
#include "project/test_support.hpp"

namespace vp::project {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// Fixed ids in order and a clock at 2025-03-01T21:04:05.1234567+09:00.
ProjectIdentitySource fixed_identity() {
  // The counter is shared, so copies of the returned function go on counting together. The number
  // fills the last digit of the id, which keeps the UUID length for up to nine ids.
  auto next = std::make_shared<int>(0);
  auto clock = std::make_shared<platform::ManualClock>(
      SysTime{std::chrono::seconds{1740830645}} + std::chrono::nanoseconds{123456700},
      std::chrono::hours{9});
  return {[next] { return "0195f3a2-7c41-7d2e-9b1a-00000000000" + std::to_string(++*next); },
          clock};
}

std::vector<std::string> bind_files(const fs::path& project) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(project / "binds")) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no specified order, so sorting is what makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProjectSkeleton, WritesTheExactMetadataAndMainBindFiles) {
  TempDir dir;
  // Neither "novels" nor the project folder exists yet, so the missing ancestor must be created
  // too.
  const fs::path project = dir / "novels" / "海";
  ASSERT_TRUE(create_project_skeleton(project, "海の物語", fixed_identity()));

  for (const char* sub : {"nodes", "binds", "AssetMetadata", "resources"}) {
    EXPECT_TRUE(fs::is_directory(project / sub)) << sub;
  }
  EXPECT_EQ(slurp(project / "project.json.vpen"),
            "{\n"
            "  \"id\": \"0195f3a2-7c41-7d2e-9b1a-000000000001\",\n"
            "  \"software\": \"virako-pennwick\",\n"
            "  \"version\": \"0.1.0\",\n"
            "  \"name\": \"海の物語\",\n"
            "  \"created_at\": \"2025-03-01T21:04:05.123456700+09:00\",\n"
            "  \"updated_at\": \"2025-03-01T21:04:05.123456700+09:00\"\n"
            "}");
  EXPECT_EQ(bind_files(project),
            std::vector<std::string>{"0195f3a2-7c41-7d2e-9b1a-000000000002.json"});
  EXPECT_EQ(slurp(project / "binds" / "0195f3a2-7c41-7d2e-9b1a-000000000002.json"),
            "{\n"
            "  \"id\": \"0195f3a2-7c41-7d2e-9b1a-000000000002\",\n"
            "  \"name\": \"Main Bind\",\n"
            "  \"nodes\": {},\n"
            "  \"edges\": [],\n"
            "  \"primary_asset_ids\": []\n"
            "}");
  // Nothing else: no node, no trash bind, no record, no settings, no temporary file.
  std::size_t entries = 0;
  // Adds 1 for a regular file and 0 for a folder, so the two files expected are the metadata and
  // the main bind.
  for (const auto& e : fs::recursive_directory_iterator(project)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2u);
}

TEST(ProjectSkeleton, DefaultSourceGivesVersion7IdsAndLocalTimes) {
  TempDir dir;
  ASSERT_TRUE(create_project_skeleton(dir / "p", "P"));
  auto m = parse_project_metadata(slurp(dir / "p" / "project.json.vpen"));
  ASSERT_TRUE(m) << m.error();
  // Stops the test before the indexing below if the length is wrong. In the 8-4-4-4-12 form index
  // 14 is the first digit of the third group, which holds the version.
  ASSERT_EQ(m->id.size(), 36u);
  EXPECT_EQ(m->id[14], '7');
  EXPECT_EQ(m->id, [&] {
    std::string lower = m->id;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
  }());
  // Local times carry a numeric offset and no "Z". In an ending such as "+09:00" the third
  // character from the end is the colon.
  EXPECT_EQ(m->created_at.find('Z'), std::string::npos);
  EXPECT_EQ(m->created_at[m->created_at.size() - 3], ':');
  auto binds = bind_files(dir / "p");
  ASSERT_EQ(binds.size(), 1u);
  auto bind = parse_project_bind(slurp(dir / "p" / "binds" / binds[0]));
  ASSERT_TRUE(bind) << bind.error();
  EXPECT_EQ(bind->name, "Main Bind");
  EXPECT_NE(bind->id, m->id);
}

// A clock that moves on by a microsecond at every reading.
class SteppingClock final : public platform::Clock {
 public:
  SysTime now() const override {
    // Counted before use, so the first reading is one microsecond past the base second. The
    // counter is mutable because now() is const.
    ++readings;
    return SysTime{std::chrono::seconds{1740830645}} + std::chrono::microseconds{readings};
  }
  std::chrono::seconds local_offset(SysTime) const override { return std::chrono::hours{9}; }
  mutable int readings = 0;
};

TEST(ProjectSkeleton, StampsCreationAndUpdateFromOneClockReading) {
  TempDir dir;
  auto clock = std::make_shared<SteppingClock>();
  ProjectIdentitySource ids = fixed_identity();
  // Keeps the numbered ids and replaces only the clock.
  ids.clock = clock;
  ASSERT_TRUE(create_project_skeleton(dir / "p", "P", ids));
  auto m = parse_project_metadata(slurp(dir / "p" / "project.json.vpen"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->created_at, "2025-03-01T21:04:05.000001+09:00");
  EXPECT_EQ(m->updated_at, m->created_at);
  // A separate reading for each stamp would make this 2 and set updated_at one microsecond later.
  EXPECT_EQ(clock->readings, 1);
}

TEST(ProjectSkeleton, RefusesAFolderThatAlreadyHoldsAProject) {
  TempDir dir;
  const fs::path project = dir / "p";
  ASSERT_TRUE(create_project_skeleton(project, "first"));
  // A second bind beside the main one, so the comparison at the end also shows that a refused
  // attempt neither removes nor adds binds.
  spit(project / "binds" / "trush.json", project_bind_to_pretty_json(make_trash_bind()));
  const std::string metadata = slurp(project / "project.json.vpen");
  const auto binds = bind_files(project);

  auto again = create_project_skeleton(project, "second");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(),
            "Project already exists: " + project.string() + " already holds project.json.vpen");
  EXPECT_EQ(slurp(project / "project.json.vpen"), metadata);
  EXPECT_EQ(bind_files(project), binds);
}

TEST(ProjectSkeleton, FailsWithTheSystemTextWhenAFolderCannotBeMade) {
  TempDir dir;
  spit(dir / "file", "x");
  // The parent is a regular file. The check for an existing project lets this pass, and the error
  // comes from creating the folders.
  auto r = create_project_skeleton(dir / "file" / "p", "P");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

TEST(EnsureProjectDirs, CreatesMissingFoldersAndLeavesContentAlone) {
  TempDir dir;
  const fs::path project = dir / "a" / "b";
  ASSERT_TRUE(ensure_project_dirs(project));
  spit(project / "nodes" / "keep.json", "{}");
  // The second run meets folders that already exist and must succeed without touching the file
  // just placed there.
  ASSERT_TRUE(ensure_project_dirs(project));
  EXPECT_EQ(slurp(project / "nodes" / "keep.json"), "{}");

  fs::remove_all(project / "resources");
  // A plain file with the folder's name is not accepted as the folder and is not replaced, so the
  // call has to fail.
  spit(project / "resources", "a file in the way");
  auto blocked = ensure_project_dirs(project);
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
}

TEST(FileNameIds, RefusesIdsThatLeaveTheirFolder) {
  struct Case {
    // A std::string and not a char pointer, because one id has a NUL in the middle: "a\0b" is
    // built with its length 3 and would otherwise end after "a".
    std::string id;
    const char* reason;  // nullptr: accepted
  };
  const Case cases[] = {
      {"0195f3a2-7c41-7d2e-9b1a-3c4d5e6f7a8b", nullptr},
      {"trush", nullptr},
      {"fixture-asset-001", nullptr},
      {"名前.v2", nullptr},
      {"", "an id must not be empty"},
      {".", "an id must not be \".\" or \"..\""},
      {"..", "an id must not be \".\" or \"..\""},
      {"../x", "an id must not contain a path separator"},
      {"a/b", "an id must not contain a path separator"},
      {"a\\b", "an id must not contain a path separator"},
      {"C:x", "an id must not contain \":\""},
      {std::string("a\0b", 3), "an id must not contain a control character"},
      {"a\nb", "an id must not contain a control character"},
  };
  TempDir dir;
  // Each id goes through the check and both path builders, so neither builder can accept an id
  // that the check refuses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto check = check_file_name_id(c.id);
    auto bind = bind_file_path(dir.path(), c.id);
    auto asset = asset_record_path(dir.path(), c.id);
    if (c.reason == nullptr) {
      EXPECT_TRUE(check);
      ASSERT_TRUE(bind);
      EXPECT_EQ(*bind, dir.path() / "binds" / (c.id + ".json"));
      ASSERT_TRUE(asset);
      EXPECT_EQ(*asset, dir.path() / "AssetMetadata" / (c.id + ".json"));
    } else {
      ASSERT_FALSE(check);
      EXPECT_TRUE(check.error().starts_with("Invalid id ")) << check.error();
      EXPECT_TRUE(check.error().ends_with(c.reason)) << check.error();
      EXPECT_FALSE(bind);
      EXPECT_FALSE(asset);
    }
  }
}

TEST(SampleProjectPath, RemovesThePreviousSampleAndCreatesItsParent) {
  TempDir dir;
  auto first = sample_project_path(dir.path());
  ASSERT_TRUE(first) << first.error();
  const fs::path sample = dir / "virako" / "pennwick" / "inmemory_projects" / "sampleproject";
  EXPECT_EQ(*first, "file://" + sample.string());
  EXPECT_TRUE(fs::is_directory(sample.parent_path()));
  EXPECT_FALSE(fs::exists(sample));

  // Puts a real project where the sample belongs, so the second call has folders and files to
  // remove. It must return the same text and leave the path free again.
  ASSERT_TRUE(create_project_skeleton(sample, "Sample"));
  auto second = sample_project_path(dir.path());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_FALSE(fs::exists(sample));
}

TEST(GuessResourceExtension, Table) {
  struct Case {
    const char* source;
    const char* kind;
    const char* ext;
  };
  const Case cases[] = {
      {"images/photo.JPG?size=2", "image", "jpg"},
      {"https://example.org/clip", "video", "mp4"},
      {"clip", "video", "mp4"},
      {"a/b.jpeg", "image", "jpeg"},
      {"scan.jpeg2k", "image", "png"},
      {"scan.jpeg2k", "video", "mp4"},
      {"archive.tar.gz", "other", "gz"},
      {".hidden", "image", "png"},
      {"name.", "image", ""},
      {"dir\\Movie.MOV", "video", "mov"},
      {"a/b.webp/", "image", "webp"},
      {"a/b.gif/.", "image", "gif"},
      {"a/b.gif/..", "image", "png"},
      {"", "image", "png"},
      {"/", "video", "mp4"},
      {"?x.jpg", "image", "png"},
      {"https://example.org/p.png?next=a.gif", "image", "png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(guess_resource_extension(c.source, c.kind), c.ext);
  }
}

}  // namespace
}  // namespace vp::project
