/*
 * Pins down how plan files and the export command's options are read, down to the exact error
 * text. The plan tests write a text as config/convert.json in a temporary folder and run the real
 * reader on it. The options tests parse a short JSON text first and hand over the value, so their
 * expected errors carry no line and column.
 */
#include "interchange/export/export_options.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json_parser.hpp"
#include "base/testing/temp_dir.hpp"

namespace vp::interchange {
namespace {

namespace fs = std::filesystem;

class ConvertSettingsFile : public ::testing::Test {
 protected:
  Result<std::vector<ConvertCardConfig>> read(const std::string& text) {
    // An existing folder is accepted, so one test may call this repeatedly, as the refusal loop
    // does.
    fs::create_directories(dir_ / "config");
    vp::testing::spit(dir_ / "config" / "convert.json", text);
    return read_convert_settings_file(dir_.path());
  }
  // The test framework builds a new fixture for each test, so no convert.json carries over from
  // one to the next.
  vp::testing::TempDir dir_{"vp_export_options"};
};

// pageSize has no entry in the options' field table: it is an unknown key one level below the
// plan.
constexpr const char* kPlan =
    R"({"id":"p1","name":"Draft","format":"txt","target":"project","trigger":"on_save",)"
    R"("autoExportIntervalMin":5,"targetBindId":"b1","includeExportStates":["wip","ready"],)"
    R"("options":{"lineEnding":"CRLF","rubyStyle":"pixiv_new","encoding":"shift_jis",)"
    R"("fileName":"out","localPath":"/tmp/x","pageSize":"A4","aozoraNotes":true}})";

TEST_F(ConvertSettingsFile, MissingFileMeansNoPlans) {
  // Calls the reader directly, since the fixture's read would create the file.
  auto plans = read_convert_settings_file(dir_.path());
  ASSERT_TRUE(plans) << plans.error();
  EXPECT_TRUE(plans->empty());
}

TEST_F(ConvertSettingsFile, ReadsEveryFieldAndSkipsUnknownKeys) {
  auto plans = read(std::string(R"({"version":2,"cards":[)") + kPlan + "]}");
  ASSERT_TRUE(plans) << plans.error();
  ASSERT_EQ(plans->size(), 1u);
  const auto& p = plans->front();
  EXPECT_EQ(p.id, "p1");
  EXPECT_EQ(p.name, "Draft");
  EXPECT_EQ(p.format, "txt");
  EXPECT_EQ(p.target, "project");
  // An empty optional is unequal to any value, so this also proves that the key was found.
  EXPECT_EQ(p.trigger, "on_save");
  EXPECT_EQ(p.autoExportIntervalMin, 5u);
  EXPECT_EQ(p.targetBindId, "b1");
  EXPECT_EQ(p.includeExportStates, (std::vector<std::string>{"wip", "ready"}));
  EXPECT_EQ(p.options.lineEnding, "CRLF");
  EXPECT_EQ(p.options.rubyStyle, "pixiv_new");
  EXPECT_EQ(p.options.encoding, "shift_jis");
  EXPECT_EQ(p.options.fileName, "out");
  EXPECT_EQ(p.options.localPath, "/tmp/x");
}

TEST_F(ConvertSettingsFile, PositionalPlanReadsLikeTheObject) {
  // An array fills the fields in the order of the Record table: four strings, four nulls for the
  // optionals, then the options object. Reordering that table changes what such a file means.
  auto plans = read(R"({"cards":[["p1","Draft","txt","project",null,null,null,null,{}]]})");
  ASSERT_TRUE(plans) << plans.error();
  ASSERT_EQ(plans->size(), 1u);
  EXPECT_EQ(plans->front().name, "Draft");
  EXPECT_FALSE(plans->front().trigger);
  EXPECT_FALSE(plans->front().options.encoding);
}

TEST_F(ConvertSettingsFile, RefusalsNameTheFaultAndItsPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  // These 55 characters follow the 10 of the opening, so the next key starts at column 66. A
  // refused value is placed at its last character: with "options": taking 10 more, null ends at 65
  // + 10 + 4 = 79. A repeated key is placed at its closing quote: 65 + 6 = 71.
  const std::string base = R"({"id":"p","name":"n","format":"txt","target":"project",)";
  const Case cases[] = {
      {"{}", "Failed to parse convert.json: missing field `cards` at line 1 column 2"},
      {R"({"cards":null})",
       "Failed to parse convert.json: invalid type: null, expected a sequence at line 1 column 13"},
      {"\xEF\xBB\xBF{\"cards\":[]}",
       "Failed to parse convert.json: expected value at line 1 column 1"},
      {R"({"cards":[)" + base + R"("options":null}]})",
       "Failed to parse convert.json: invalid type: null, expected struct ConvertCardOptions at "
       "line 1 column 79"},
      {R"({"cards":[)" + base + R"("name":"m","options":{}}]})",
       "Failed to parse convert.json: duplicate field `name` at line 1 column 71"},
      {R"({"cards":[)" + base + R"("autoExportIntervalMin":-1,"options":{}}]})",
       "Failed to parse convert.json: invalid value: integer `-1`, expected u32 at line 1 column "
       "91"},
      {R"({"cards":[)" + base + R"("autoExportIntervalMin":4294967296,"options":{}}]})",
       "Failed to parse convert.json: invalid value: integer `4294967296`, expected u32 at line 1 "
       "column 99"},
      {R"({"cards":[)" + base + R"("autoExportIntervalMin":5.0,"options":{}}]})",
       "Failed to parse convert.json: invalid type: floating point `5.0`, expected u32 at line 1 "
       "column 92"},
      {R"({"cards":[)" + base + R"("autoExportIntervalMin":"5","options":{}}]})",
       "Failed to parse convert.json: invalid type: string \"5\", expected u32 at line 1 column "
       "92"},
      {R"({"cards":[["p","n","txt","project",null,null,null,null]]})",
       "Failed to parse convert.json: invalid length 8, expected struct ConvertCardConfig with 9 "
       "elements at line 1 column 55"},
      {R"({"cards":[{"Id":"p","name":"n","format":"txt","target":"t","options":{}}]})",
       "Failed to parse convert.json: missing field `id` at line 1 column 72"},
  };
  for (const auto& c : cases) {
    auto plans = read(c.text);
    ASSERT_FALSE(plans) << c.text;
    EXPECT_EQ(plans.error(), c.error) << c.text;
  }
}

TEST_F(ConvertSettingsFile, IntervalLimitsAndSnakeCaseOptionals) {
  auto plans = read(R"({"cards":[{"id":"p","name":"n","format":"txt","target":"t",)"
                    R"("autoExportIntervalMin":4294967295,"target_bind_id":"b","options":{}}]})");
  ASSERT_TRUE(plans) << plans.error();
  // The largest 32-bit value; one more is among the refusals above.
  EXPECT_EQ(plans->front().autoExportIntervalMin, 4294967295u);
  // target_bind_id is an unknown key in a plan and is skipped, so the field stays unset.
  EXPECT_FALSE(plans->front().targetBindId);
}

TEST(ExportOptionsArgument, SnakeCaseOnlyAndClearRefusals) {
  auto camel = read_export_options(*json::parse(R"({"fileName":"a","rubyStyle":"html"})"));
  ASSERT_TRUE(camel) << camel.error();
  // The camelCase keys are passed over without an error: the read succeeds and the fields stay
  // unset.
  EXPECT_FALSE(camel->file_name);
  EXPECT_FALSE(camel->ruby_style);

  auto snake = read_export_options(
      *json::parse(R"({"line_ending":"LF","ruby_style":"html","encoding":"utf-8",)"
                   R"("file_name":"","local_path":null,"aozora_notes":false})"));
  ASSERT_TRUE(snake) << snake.error();
  // Comparing with false tells an explicit false from an absent flag. Likewise an empty file_name
  // stays set, while a null local_path does not.
  EXPECT_EQ(snake->aozora_notes, false);
  EXPECT_EQ(snake->file_name, "");
  EXPECT_EQ(snake->ruby_style, "html");
  EXPECT_FALSE(snake->local_path);

  struct Case {
    const char* json;
    const char* error;
  };
  // An array is read by position here too, and must hold all six elements although each field is
  // optional.
  const Case cases[] = {
      {"null", "invalid type: null, expected struct ExportOptions"},
      {"3", "invalid type: integer `3`, expected struct ExportOptions"},
      {R"({"encoding":1})", "invalid type: integer `1`, expected a string"},
      {R"(["LF"])", "invalid length 1, expected struct ExportOptions with 6 elements"},
      {R"({"aozora_notes":"yes"})", "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    auto read = read_export_options(*json::parse(c.json));
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace vp::interchange
