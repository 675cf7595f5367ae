/*
 * Checks the metadata writer, both readers, the version lookup and the rename against exact texts,
 * since output and error messages are compared character by character. One sample record feeds the
 * writer tests, and tables of cases feed the error tests. Tests that need a file write it into a
 * temporary folder of their own, call the function under test, then compare its answer or the
 * file's new content, so they share no state on disk.
 */
#include "project/project_metadata.hpp"

#include <gtest/gtest.h>

#include "base/json_kit.hpp"
#include "platform/clock.hpp"
#include "project/test_support.hpp"

namespace vp::project {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// The two stamps differ in form, one with nine fractional digits and one with none, which shows
// that they are carried as plain text and not reformatted.
ProjectMetadata sample() {
  return {"0195f3a2-7c41-7d2e-9b1a-3c4d5e6f7a8b", "virako-pennwick",          "0.1.0", "Sea",
          "2025-03-01T21:04:05.123456700+09:00",  "2025-03-01T21:04:05+09:00"};
}

TEST(ProjectMetadataWriter, PrettyFormIsEightLinesWithoutFinalBreak) {
  EXPECT_EQ(project_metadata_to_pretty_json(sample()),
            "{\n"
            "  \"id\": \"0195f3a2-7c41-7d2e-9b1a-3c4d5e6f7a8b\",\n"
            "  \"software\": \"virako-pennwick\",\n"
            "  \"version\": \"0.1.0\",\n"
            "  \"name\": \"Sea\",\n"
            "  \"created_at\": \"2025-03-01T21:04:05.123456700+09:00\",\n"
            "  \"updated_at\": \"2025-03-01T21:04:05+09:00\"\n"
            "}");
}

TEST(ProjectMetadataWriter, CompactFormHasNoWhitespace) {
  EXPECT_EQ(project_metadata_to_json(sample()),
            "{\"id\":\"0195f3a2-7c41-7d2e-9b1a-3c4d5e6f7a8b\",\"software\":\"virako-pennwick\","
            "\"version\":\"0.1.0\",\"name\":\"Sea\","
            "\"created_at\":\"2025-03-01T21:04:05.123456700+09:00\","
            "\"updated_at\":\"2025-03-01T21:04:05+09:00\"}");
}

TEST(ProjectMetadataWriter, EscapesControlsAndKeepsJapanese) {
  ProjectMetadata m = sample();
  m.name = "say \"hi\"\tthen\nstop\x01 海の物語";
  std::string pretty = project_metadata_to_pretty_json(m);
  EXPECT_NE(pretty.find("\"name\": \"say \\\"hi\\\"\\tthen\\nstop\\u0001 海の物語\""),
            std::string::npos)
      << pretty;
  auto back = parse_project_metadata(pretty);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, m);
}

// One input with the errors of both readers: text reading adds a position, value reading has none
// to give.
struct ReaderCase {
  const char* label;
  const char* input;
  const char* text_error;   // from the bytes
  const char* value_error;  // from the parsed value; "" when the value reads fine
};

// Columns count from 1 and point at where the reader noticed the problem: a missing field at the
// closing brace (column 67 of a 67-character text), a repeated key at the closing quote of its
// second use, and a seventh array element at its opening quote, column 26. The repeated key fails
// only as text, because the parsed value has already merged the two.
const ReaderCase kReaderCases[] = {
    {"missing last field", R"({"id":"a","software":"s","version":"v","name":"n","created_at":"c"})",
     "missing field `updated_at` at line 1 column 67", "missing field `updated_at`"},
    {"first missing in field order", R"({"name":"n"})", "missing field `id` at line 1 column 12",
     "missing field `id`"},
    {"value not a string", R"({"id":1})",
     "invalid type: integer `1`, expected a string at line 1 column 7",
     "invalid type: integer `1`, expected a string"},
    {"repeated key",
     R"({"id":"a","id":"b","software":"s","version":"v","name":"n","created_at":"c","updated_at":"u"})",
     "duplicate field `id` at line 1 column 14", ""},
    {"neither object nor array", "5",
     "invalid type: integer `5`, expected struct ProjectMetadata at line 1 column 1",
     "invalid type: integer `5`, expected struct ProjectMetadata"},
    {"short array", R"(["a","b"])",
     "invalid length 2, expected struct ProjectMetadata with 6 elements at line 1 column 9",
     "invalid length 2, expected struct ProjectMetadata with 6 elements"},
    {"long array", R"(["a","b","c","d","e","f","g"])", "trailing characters at line 1 column 26",
     "invalid length 7, expected fewer elements in array"},
    {"multi-line position", "{\n  \"id\": \"a\",\n  \"version\": true\n}",
     "invalid type: boolean `true`, expected a string at line 3 column 17",
     "invalid type: boolean `true`, expected a string"},
};

TEST(ProjectMetadataReader, ErrorTexts) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.label);
    auto from_text = parse_project_metadata(c.input);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error(), c.text_error);

    auto value = json::parse(c.input);
    // Each input is well-formed JSON, so parsing must succeed here and only the step to a record
    // can fail.
    ASSERT_TRUE(value) << value.error();
    auto from_value = read_project_metadata_json(*value);
    if (*c.value_error == '\0') {
      EXPECT_TRUE(from_value) << from_value.error();
    } else {
      ASSERT_FALSE(from_value);
      EXPECT_EQ(from_value.error(), c.value_error);
    }
  }
}

TEST(ProjectMetadataReader, SkipsUnknownKeysAndAcceptsPositionalForm) {
  auto m = parse_project_metadata(
      R"({"extra":{"deep":[1,{"x":null}]},"id":"i","software":"s","version":"v","name":"n","created_at":"c","updated_at":"u"})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(*m, (ProjectMetadata{"i", "s", "v", "n", "c", "u"}));

  // Array elements are taken in the record's field order, so the third is the version.
  auto positional = parse_project_metadata(R"(["i","s","v","n","c","u"])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, *m);
}

// ---- read_project_version

TEST(ReadProjectVersion, AnswersTheStoredTextOrTheFailure) {
  struct Case {
    const char* file;  // nullptr: no file at all
    const char* answer;
    bool ok;
  };
  // The text comes back untouched, spaces included, and nothing judges whether it is a usable
  // version. The array form is a valid record but has no "version" key, so it fails here.
  const Case cases[] = {
      {R"({"version":"0.0.9"})", "0.0.9", true},
      {R"({"version":"0.1.0","id":"x"})", "0.1.0", true},
      {R"({"version":"0.2.0"})", "0.2.0", true},
      {R"({"version":"1.0"})", "1.0", true},
      {R"({"version":" 0.1.0 "})", " 0.1.0 ", true},
      {R"({"version":1})", "version field not found or not a string", false},
      {R"(["i","s","0.1.0","n","c","u"])", "version field not found or not a string", false},
      {R"({"name":"x"})", "version field not found or not a string", false},
      {nullptr, "Cannot read project.json.vpen: No such file or directory (os error 2)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    TempDir dir;
    if (c.file) spit(dir / "project.json.vpen", c.file);
    auto v = read_project_version(dir.path());
    // Must stop the test on a mismatch, as the next line reads the value or the error according to
    // c.ok.
    ASSERT_EQ(v.has_value(), c.ok);
    EXPECT_EQ(c.ok ? *v : v.error(), c.answer);
  }
}

TEST(ReadProjectVersion, MalformedJsonCarriesTheParserMessage) {
  for (const char* text : {"", "{\"version\":", "{\"version\":\"0.1.0\"} x"}) {
    SCOPED_TRACE(text);
    TempDir dir;
    spit(dir / "project.json.vpen", text);
    auto v = read_project_version(dir.path());
    ASSERT_FALSE(v);
    // Taking the expected message from the parser itself pins the prefix without repeating the
    // parser's wording.
    auto parsed = json::parse(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(v.error(), "Invalid JSON: " + parsed.error());
    EXPECT_NE(v.error().find(" at line "), std::string::npos);
  }
}

// ---- rename_project_metadata

TEST(RenameProjectMetadata, ReplacesNameAndStampDropsUnknownKeys) {
  TempDir dir;
  spit(
      dir / "project.json.vpen",
      R"({"id":"i","software":"s","version":"0.0.9","name":"old","created_at":"c","updated_at":"u","seventh":1})");
  // 1740830645 is 12:04:05 UTC on 2025-03-01; the nine-hour offset makes it 21:04:05+09:00, the
  // stamp expected below.
  platform::ManualClock clock(SysTime{std::chrono::seconds{1740830645}}, std::chrono::hours{9});
  ASSERT_TRUE(rename_project_metadata(dir.path(), "新しい名前", clock));
  EXPECT_EQ(slurp(dir / "project.json.vpen"),
            project_metadata_to_pretty_json(
                {"i", "s", "0.0.9", "新しい名前", "c", "2025-03-01T21:04:05+09:00"}));
}

TEST(RenameProjectMetadata, EmptyNameIsStored) {
  TempDir dir;
  spit(dir / "project.json.vpen", project_metadata_to_pretty_json(sample()));
  // Uses the overload with the default clock, so updated_at depends on the real time and is left
  // unchecked.
  ASSERT_TRUE(rename_project_metadata(dir.path(), ""));
  auto m = parse_project_metadata(slurp(dir / "project.json.vpen"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->name, "");
  EXPECT_EQ(m->id, sample().id);
  EXPECT_EQ(m->created_at, sample().created_at);
}

TEST(RenameProjectMetadata, RefusalsLeaveTheFileAlone) {
  struct Case {
    const char* file;
    const char* error;
  };
  // Each row stops at a different step: the existence check, the object check, the record reader
  // and the parser. The array reads as a full record, so only the check for an opening brace turns
  // it away.
  const Case cases[] = {
      {nullptr, "project.json.vpen not found"},
      {R"(["i","s","v","n","c","u"])", "project.json.vpen is not a JSON object"},
      {R"({"id":"i"})", "missing field `software` at line 1 column 10"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    if (c.file) spit(dir / "project.json.vpen", c.file);
    auto r = rename_project_metadata(dir.path(), "new");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    if (c.file) {
      EXPECT_EQ(slurp(dir / "project.json.vpen"), c.file);
    }
  }
}

}  // namespace
}  // namespace vp::project
