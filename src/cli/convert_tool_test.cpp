/*
 * Runs the convert tool on real files in a temporary folder and compares the bytes it writes, the
 * result record and the error texts. The fixture turns short relative names into full paths, so
 * each test writes its input, converts it and reads the output back. Refused conversions are also
 * checked for what they leave on disk: no new file, or the old one unchanged. The last test needs
 * no files and covers the extension warning alone.
 */
#include "cli/convert_tool.hpp"

#include <gtest/gtest.h>

#include "interchange/import/source_text.hpp"

#include <filesystem>
#include <string>

#include "base/paths.hpp"
#include "cli/test_support.hpp"
#include "project/project_lock.hpp"

namespace vp::cli {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The folder is a member, and a new fixture object is made for each test, so no test sees
// another's files.
class ConvertTool : public ::testing::Test {
 protected:
  std::string at(const std::string& rel) const { return path_to_utf8(dir_ / rel); }
  Result<CliResult<ConvertReport>> convert(const std::string& in, const std::string& out,
                                           const std::string& from, const std::string& to,
                                           bool check = false,
                                           std::optional<std::string> style = std::nullopt) {
    return cli_convert(at(in), at(out), from, to, check, style);
  }
  TempDir dir_;
};

TEST_F(ConvertTool, AozoraToAozoraWithTheCheck) {
  // The bar marks where the ruby base begins, and the brackets hold its reading.
  spit(dir_ / "in.txt", "｜漢字《かんじ》の本\n二行目");
  auto r = convert("in.txt", "out.txt", "aozora", "aozora", true);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->message, "Conversion successful.");
  ASSERT_TRUE(r->data);
  EXPECT_EQ(r->data->input, at("in.txt"));
  EXPECT_EQ(r->data->output, at("out.txt"));
  // The length counts characters, not bytes: ten on the first line, the line break, and three on
  // the second make 14.
  EXPECT_EQ(r->data->check_result, "Re-import successful. Exported Length: 14 chars");
  EXPECT_EQ(slurp(dir_ / "out.txt"), "｜漢字《かんじ》の本\n二行目");
}

// A notation the reader does not take back loses the ruby: the check fails
// the tool, and the file already at the output stays as it was.
TEST_F(ConvertTool, AFailedCheckFailsAndWritesNothing) {
  spit(dir_ / "in.txt", "｜漢字《かんじ》");
  spit(dir_ / "out.txt", "kept");
  // The "strip" style writes the base without its reading, so the text parsed again has no ruby
  // and differs from the source.
  auto checked = convert("in.txt", "out.txt", "aozora", "aozora", true, "strip");
  ASSERT_FALSE(checked);
  EXPECT_TRUE(
      checked.error().starts_with("Verification failed: the re-imported document differs at "))
      << checked.error();
  EXPECT_EQ(slurp(dir_ / "out.txt"), "kept");

  // The same conversion without the check succeeds and replaces "kept", which shows that the check
  // alone caused the refusal.
  auto unchecked = convert("in.txt", "out.txt", "aozora", "aozora", false, "strip");
  ASSERT_TRUE(unchecked) << unchecked.error();
  EXPECT_EQ(slurp(dir_ / "out.txt"), "漢字");
}

TEST_F(ConvertTool, AozoraHeadingLinesComeBackAsWritten) {
  // Covers a large heading, an indented middle heading and a body line; the notes must come back
  // in the same place and order.
  const std::string book =
      "第一章［＃「第一章」は大見出し］\n［＃3字下げ］一［＃「一」は中見出し］\n本文";
  spit(dir_ / "in.txt", book);
  auto r = convert("in.txt", "out.txt", "aozora", "aozora");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(slurp(dir_ / "out.txt"), book);
}

TEST_F(ConvertTool, StylesTargetsAndSources) {
  spit(dir_ / "in.txt", "｜漢字《かんじ》");
  struct Case {
    std::string from, to;
    std::optional<std::string> style;
    std::string written;
    bool reads_back = true;  // the check takes the written text back as the document
  };
  const Case cases[] = {
      {"aozora", "aozora", "narou_parentheses_full", "漢字（かんじ）", false},
      {"aozora", "aozora", "Nope", "｜漢字《かんじ》"},
      {"plain", "aozora", std::nullopt, "｜漢字《かんじ》"},  // plain text keeps the line
      {"aozora", "rtf", std::nullopt,
       "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1041\n{\\fonttbl{\\f0\\fnil\\fcharset128 MS "
       "Mincho;}}\n\\viewkind4\\uc1\\pard\\f0\\fs24\n\\uc2\\u-164\\'81\\'62\\u28450\\'8a\\'bf"
       "\\u23383\\'8e\\'9a\\u12298\\'81\\'73\\u12363\\'82\\'a9\\u12435\\'82\\'f1\\u12376\\'82\\'b6"
       "\\u12299\\'81\\'74\\par\n\\uc1 \n}"},
  };
  for (const auto& c : cases) {
    // A style that is not read back must fail with the check on; the run below then turns the
    // check off to see what is written.
    if (!c.reads_back) {
      EXPECT_FALSE(convert("in.txt", "out.txt", c.from, c.to, true, c.style));
    }
    // The plain and RTF rows ask for the check as well, so they show that it is passed over
    // without an error.
    auto r = convert("in.txt", "out.txt", c.from, c.to, c.reads_back, c.style);
    ASSERT_TRUE(r) << r.error();
    // Only Aozora to Aozora is checked.
    EXPECT_EQ(r->data->check_result.has_value(),
              c.reads_back && c.from == "aozora" && c.to == "aozora");
    EXPECT_EQ(slurp(dir_ / "out.txt"), c.written) << c.from << " " << c.to;
  }
  // Format ids are case-sensitive, so the upper-case name is refused although the input itself is
  // readable.
  auto refused = convert("in.txt", "never.txt", "aozora", "AOZORA");
  EXPECT_EQ(refused.error(), "Unsupported target format: AOZORA");
  EXPECT_FALSE(fs::exists(dir_ / "never.txt"));
}

TEST_F(ConvertTool, NodeFilesLockTheirProjectAndLeaveNoLockFile) {
  // The file must sit two levels below the project folder, because the tool takes the parent of
  // its parent as the project to lock.
  fs::create_directories(dir_ / "proj" / "nodes");
  spit(dir_ / "proj" / "nodes" / "n.json",
       R"({"id":"n","content":{"type":"paragraph","data":[{"type":"text","data":"本文"}]}})");
  auto r = convert("proj/nodes/n.json", "out.txt", "kesto", "aozora");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(slurp(dir_ / "out.txt"), "本文");
  EXPECT_FALSE(fs::exists(dir_ / "proj" / ".lock"));
  EXPECT_FALSE(fs::exists(dir_ / "proj" / "nodes" / ".lock"));

  // Held until the test ends, so the conversion below finds the project busy even though the same
  // process owns the lock.
  auto held = project::acquire_project_lock(dir_ / "proj");
  ASSERT_TRUE(held) << held.error();
  auto busy = convert("proj/nodes/n.json", "busy.txt", "kesto", "aozora");
  ASSERT_FALSE(busy);
  EXPECT_TRUE(busy.error().starts_with("Could not acquire project lock: ")) << busy.error();
  EXPECT_FALSE(fs::exists(dir_ / "busy.txt"));
}

TEST_F(ConvertTool, Refusals) {
  fs::create_directories(dir_ / "p" / "nodes");
  spit(dir_ / "p" / "nodes" / "nocontent.json", R"({"id":"n"})");
  spit(dir_ / "p" / "nodes" / "bom.json", "\xEF\xBB\xBF{}");
  // Has a content member, so it gets past the format test and fails only when the unknown node
  // type is read.
  spit(dir_ / "p" / "nodes" / "bad.json", R"({"content":{"type":"nope"}})");
  // The note is opened but its closing bracket is missing.
  spit(dir_ / "bad.txt", "［＃ここから２字下げ");
  // Past the import's bound; sparse, so the test writes nothing of it.
  spit(dir_ / "huge.txt", "");
  // One byte over the limit, the smallest size that has to be refused.
  fs::resize_file(dir_ / "huge.txt", interchange::kMaxSourceBytes + 1);
  struct Case {
    std::string in, from;
    std::string error_start;
  };
  // The three node files share one project, so each run must let go of the lock or the next row
  // would report a lock error instead of its own.
  const Case cases[] = {
      {"missing.txt", "aozora", "Error reading input file: "},
      {"p/nodes/nocontent.json", "kesto", "Invalid Virako Pennwick format: missing content"},
      {"p/nodes/bom.json", "kesto", "Error parsing Virako Pennwick JSON: "},
      {"p/nodes/bad.json", "kesto", "Error deserializing KvzIrNode: "},
      {"bad.txt", "aozora", "Error parsing Aozora: Line 1: Found malformed Aozora note tag"},
      {"huge.txt", "aozora", "Error reading input file: "},
  };
  for (const auto& c : cases) {
    auto r = convert(c.in, "out.txt", c.from, "aozora");
    ASSERT_FALSE(r) << c.in;
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
  }
  // All rows name the same output, so one look at the end covers them all.
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
}

TEST(CheckFormatExtension, Table) {
  struct Case {
    std::string path, format;
    std::optional<std::string> warning;
  };
  // The format with two extensions shows how the list is joined and quoted. The last two ids are
  // not in the registry, so a mismatched extension passes without a warning.
  const Case cases[] = {
      {"a.txt", "aozora", std::nullopt},
      {"a.TXT", "aozora", std::nullopt},
      {"a.md", "aozora", "Expected extension [\"txt\"], but found 'md'"},
      {"a", "aozora", "Expected extension [\"txt\"], but found ''"},
      {".txt", "aozora", "Expected extension [\"txt\"], but found ''"},
      {"a.rtf", "vpen", "Expected extension [\"vpen\", \"json\"], but found 'rtf'"},
      {"a.md", "rtf", std::nullopt},
      {"a.md", "kesto", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_format_extension(c.path, c.format), c.warning) << c.path;
}

}  // namespace
}  // namespace vp::cli
