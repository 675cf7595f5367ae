/*
 * Runs whole exports against a project built on disk and checks the written file byte for byte,
 * the reply, or the error text. The fixture builds one bind with three nodes; a test adjusts the
 * project, takes a basic request, changes the fields it is about and exports. Files on disk
 * outlive each export, so a later run in the same test sees earlier node changes and writes over a
 * file of the same name. Requests are built afresh or changed in place, and the log lines of a
 * test gather in one list.
 */
#include "interchange/export/export_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "interchange/export/test_support.hpp"
#include "project/asset_records.hpp"

namespace vp::interchange {
namespace {

namespace fs = std::filesystem;
using document::KvzIrNode;
using testing::ExportProject;
using testing::text_doc;

// Keeps an entry's level and text; the log code is dropped on capture, so tests cannot check it.
struct LogLine {
  logging::LogLevel level;
  std::string text;
};

// Each test gets its own instance, so neither project changes nor captured log lines reach another
// test.
class ExportRunner : public ::testing::Test {
 protected:
  // The three nodes differ on purpose. The bind gives n2 a file name of its own, so its text is
  // stored under "asset2" and not under "n2". n3 is a bare paragraph without a root around it.
  // Their states are all different, so a state filter can pick out a single node.
  ExportRunner() {
    project_.bind("b1", {{"n1", "wip"}, {"n2", "ready", "asset2"}, {"n3", "outline"}});
    project_.node("n1", text_doc({"一章"}));
    project_.node("asset2", text_doc({"二章", "続き"}));
    project_.node("n3", KvzIrNode::paragraph({KvzIrNode::text("三")}));
  }

  // A request that succeeds on the untouched fixture: the three states listed take in all three
  // nodes. The optional fields stay absent, which gives UTF-8, LF and the name "export" plus the
  // format's extension.
  ExportRun run(std::string format = "txt") const {
    return ExportRun{.project_root = project_.root(),
                     .format = std::move(format),
                     .target = "project",
                     .bind_id = "b1",
                     .include_export_states = {"outline", "wip", "ready"},
                     .default_name = "export"};
  }

  // Exports with a log that writes into log_ instead of the core log. The lambda holds this, which
  // is fine as long as the runner does not keep it after the call. Entries add up over several
  // calls, so back() is the latest one.
  Result<ExportOutcome> go(const ExportRun& r) {
    return run_export_internal(
        r, [this](logging::LogLevel level, logging::LogCode, std::string_view text) {
          log_.push_back({level, std::string(text)});
        });
  }

  std::string exported(const std::string& name) const {
    return vp::testing::slurp(project_.path("exports/" + name));
  }
  // A folder that was never made counts as empty, since a refused export may stop before creating
  // it. The existence test must come first: is_empty throws on a missing path.
  bool exports_empty() const {
    std::error_code ec;
    return !fs::exists(project_.path("exports"), ec) || fs::is_empty(project_.path("exports"));
  }

  ExportProject project_;
  std::vector<LogLine> log_;
};

TEST_F(ExportRunner, JoinsTheBindsNodesInOrder) {
  auto out = go(run());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->path, project_.root() + "/exports/export.txt");
  EXPECT_TRUE(out->skipped.empty());
  // A node that is not a root is wrapped; its paragraph follows the others.
  EXPECT_EQ(exported("export.txt"), "一章\n二章\n続き\n三");
  // Stops the test here when nothing was logged, as back() on an empty vector is undefined.
  ASSERT_FALSE(log_.empty());
  // The size counts bytes, not characters: 6 + 6 + 6 + 3 for the seven kanji and kana at three
  // bytes each, plus three line feeds, makes 24.
  EXPECT_EQ(log_.back().text, "run_export_internal: Export successful. File size: 24 bytes");
}

TEST_F(ExportRunner, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    // Edits the request, and in the last two cases the project as well.
    std::function<void(ExportRun&)> change;
    std::string error;
  };
  const std::string root = project_.root();
  project_.path("binds/broken.json");
  vp::testing::spit(project_.path("binds/broken.json"), "{");
  // Order matters, because the project is shared by the cases: the two that overwrite n1 stand
  // last, so those before them meet the fixture's own nodes. The refused file names are quoted
  // with the extension already added, so "../../etc/x" appears as "../../etc/x.txt".
  const Case cases[] = {
      {"missing project", [&](ExportRun& r) { r.project_root = root + "/nope"; },
       "Project directory does not exist: " + root + "/nope"},
      {"server target", [](ExportRun& r) { r.target = "server"; },
       "Export target 'server' is not supported; choose the project or a local folder"},
      {"bind id with a folder", [](ExportRun& r) { r.bind_id = "../b1"; },
       "Invalid id \"../b1\": an id must not contain a path separator"},
      {"missing bind", [](ExportRun& r) { r.bind_id = "b9"; }, "Bind file not found: b9"},
      {"broken bind", [](ExportRun& r) { r.bind_id = "broken"; },
       "Failed to parse bind JSON: EOF while parsing an object at line 1 column 1"},
      {"file name with a folder", [](ExportRun& r) { r.file_name = "../../etc/x"; },
       "Invalid export file name \"../../etc/x.txt\": it must be one file name, without folders"},
      {"fallback name with a folder", [](ExportRun& r) { r.default_name = "a\\b"; },
       "Invalid export file name \"a\\b.txt\": it must be one file name, without folders"},
      {"line ending", [](ExportRun& r) { r.line_ending = "CR"; },
       "Unsupported line ending: CR (expected LF or CRLF)"},
      {"format case", [](ExportRun& r) { r.format = "TXT"; }, "Unsupported format for export: TXT"},
      {"local without a folder", [](ExportRun& r) { r.target = "local"; },
       "Local path is not specified for target 'local'"},
      {"emoji in Shift_JIS",
       [&](ExportRun& r) {
         // The default plain text format is needed here: an Aozora export would write the emoji as
         // a note and succeed.
         project_.node("n1", text_doc({"😀"}));
         r.encoding = "SHIFT_JIS";
       },
       "Encoding error: the character \"😀\" (U+1F600) on line 1 cannot be written in Shift_JIS"},
      {"no node readable",
       [&](ExportRun& r) {
         project_.raw_node("n1", "not json");
         // Narrows the selection to n1, the broken node. With n2 or n3 selected too, the export
         // would succeed and merely list n1 as skipped.
         r.include_export_states = {"wip"};
       },
       "No node could be exported: n1 (invalid JSON: expected ident at line 1 column 2)"},
  };
  for (const auto& c : cases) {
    // A fresh request for each case, so that one case's change does not hide the refusal of the
    // next.
    ExportRun r = run();
    c.change(r);
    auto out = go(r);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error(), c.error) << c.what;
    // Checked after each case, so a file left behind is reported with the case that wrote it.
    EXPECT_TRUE(exports_empty()) << c.what;
  }
}

TEST_F(ExportRunner, UnreadableNodesAreListedAndLeftOut) {
  // Valid JSON that lacks the content, as opposed to the text that is not JSON in the refusal
  // test; the reason given differs.
  project_.raw_node("n1", R"({"id":"n1"})");
  fs::remove(project_.path("nodes/n3.json"));
  auto out = go(run());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(exported("export.txt"), "二章\n続き");
  // In the order of the bind. One readable node, n2, is enough for the export to succeed.
  const std::vector<SkippedNode> skipped{{"n1", "no 'content' field"},
                                         {"n3", "node file does not exist"}};
  EXPECT_EQ(out->skipped, skipped);
  EXPECT_EQ(export_reply_text(*out), out->path +
                                         "\nSkipped node n1: no 'content' field"
                                         "\nSkipped node n3: node file does not exist");
}

TEST_F(ExportRunner, NodeFileNamesComeFromTheBindButStayInNodes) {
  // The third value is the node's file name. One that leads out of the nodes folder costs only
  // that node: it is skipped with a reason and n3 is still written.
  project_.bind("b2", {{"n1", "wip", "../../outside"}, {"n3", "wip"}});
  ExportRun r = run();
  r.bind_id = "b2";
  auto out = go(r);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(exported("export.txt"), "三");
  // Must hold before element 0 is read below.
  ASSERT_EQ(out->skipped.size(), 1u);
  EXPECT_EQ(out->skipped[0].reason, "invalid node file name \"../../outside\"");
}

TEST_F(ExportRunner, ExportStatesAndEmptySelections) {
  ExportRun r = run();
  // Only n2 is "ready", so its two paragraphs are the whole file.
  r.include_export_states = {"ready"};
  ASSERT_TRUE(go(r));
  EXPECT_EQ(exported("export.txt"), "二章\n続き");
  // Nothing selected is no failure: the file is empty (RTF: the bare frame).
  r.include_export_states = {};
  // Writes to the same export.txt as the run before, so the empty text also shows that the old
  // content was replaced.
  ASSERT_TRUE(go(r));
  EXPECT_EQ(exported("export.txt"), "");
}

TEST_F(ExportRunner, FileNames) {
  struct Case {
    std::optional<std::string> file_name;
    std::string default_name;
    std::string format;
    std::string written;
  };
  // The extension follows the format, with "txt" for Aozora too, and is added even when the name
  // already ends in it: "chapter.txt" becomes "chapter.txt.txt". An empty default name is accepted
  // and leaves the bare extension.
  const Case cases[] = {
      {std::nullopt, "export", "txt", "export.txt"},
      {"", "plan", "aozora", "plan.txt"},
      {"chapter.txt", "x", "txt", "chapter.txt.txt"},
      {"本", "x", "rtf", "本.rtf"},
      {"", "", "txt", ".txt"},
      {" \t", "plan", "txt", "plan.txt"},  // blanks name no file
  };
  for (const auto& c : cases) {
    ExportRun r = run(c.format);
    r.file_name = c.file_name;
    r.default_name = c.default_name;
    auto out = go(r);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->path, project_.root() + "/exports/" + c.written);
    EXPECT_TRUE(fs::exists(project_.path("exports/" + c.written))) << c.written;
  }
}

TEST_F(ExportRunner, EncodingsAndLineEndings) {
  project_.bind("b3", {{"n1", "wip"}});
  // Two paragraphs, so that each expected text has a line break between its characters.
  project_.node("n1", text_doc({"漢", "字"}));
  // The legacy bytes as iconv gives them.
  struct Case {
    std::optional<std::string> encoding;
    std::optional<std::string> line_ending;
    std::string bytes;
  };
  // Encoding names and line endings match in any letter case. An unknown encoding falls back to
  // UTF-8, unlike an unknown line ending, which is refused. With CRLF, the Shift_JIS row gains one
  // byte, 0D before 0A.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "\xE6\xBC\xA2\n\xE5\xAD\x97"},
      {"Shift_JIS", std::nullopt, "\x8A\xBF\n\x8E\x9A"},
      {"shift_jis", "CRLF", "\x8A\xBF\r\n\x8E\x9A"},
      {"sjis", "lf", "\xE6\xBC\xA2\n\xE5\xAD\x97"},  // not a word we offer: UTF-8
      {"gbk", std::nullopt, "\x9D\x68\n\xD7\xD6"},
      {"big5", std::nullopt, "\xBA\x7E\n\xA6\x72"},
      {"EUC-KR", std::nullopt, "\xF9\xD3\n\xED\xAE"},
  };
  for (const auto& c : cases) {
    ExportRun r = run();
    r.bind_id = "b3";
    r.encoding = c.encoding;
    r.line_ending = c.line_ending;
    ASSERT_TRUE(go(r)) << c.encoding.value_or("-");
    EXPECT_EQ(exported("export.txt"), c.bytes) << c.encoding.value_or("-");
  }
}

TEST_F(ExportRunner, AnAozoraExportWritesWhatShiftJisLacksAsAGaijiNote) {
  project_.bind("b3", {{"n1", "wip"}});
  project_.node("n1", text_doc({"笑😀〜"}));
  ExportRun r = run("aozora");
  r.bind_id = "b3";
  r.encoding = "shift_jis";
  auto out = go(r);
  ASSERT_TRUE(out) << out.error();
  // 笑, ※［＃U+1F600］ and the wave dash as code page 932 spells it.
  EXPECT_EQ(exported("export.txt"), "\x8F\xCE\x81\xA6\x81\x6D\x81\x94U+1F600\x81\x6E\x81\x60");
}

TEST_F(ExportRunner, AozoraNotesWriteTheHeadNotesAndTheColophon) {
  const std::string head =
      "-------------------------------------------------------\n"
      "【テキスト中に現れる記号について】\n\n《》：ルビ\n"
      "｜：ルビの付く文字列の始まりを特定する記号\n"
      "［＃］：入力者注　主に外字の説明や、傍点の位置の指定\n"
      "-------------------------------------------------------\n\n";
  vp::testing::spit(project_.path("endofbook.json"), R"({"content":"底本：「本」出版社"})");
  project_.bind("b3", {{"n1", "wip"}});
  project_.bind("b4", {{"n4", "wip"}});
  project_.node("n1", text_doc({"本文"}));
  // A book imported whole holds its head and its colophon already.
  project_.node("n4", text_doc({"【テキスト中に現れる記号について】", "本文", "底本：「本」"}));
  struct Case {
    std::string format;
    std::string bind;
    // Absent and false are separate cases that must give the same file.
    std::optional<bool> notes;
    std::string written;
  };
  const Case cases[] = {
      {"aozora", "b3", std::nullopt, "本文"},
      {"aozora", "b3", false, "本文"},
      {"aozora", "b3", true, head + "本文\n\n底本：「本」出版社\n"},
      {"txt", "b3", true, "本文"},
      {"aozora", "b4", true, "【テキスト中に現れる記号について】\n本文\n底本：「本」"},
  };
  for (const auto& c : cases) {
    // Names the case in failures, since the assertions in the loop carry no message of their own.
    SCOPED_TRACE(c.format + " " + c.bind + " " + (c.notes ? (*c.notes ? "on" : "off") : "-"));
    ExportRun r = run(c.format);
    r.bind_id = c.bind;
    r.aozora_notes = c.notes;
    ASSERT_TRUE(go(r));
    EXPECT_EQ(exported("export.txt"), c.written);
  }
  // An unreadable colophon file leaves the colophon out, not the export.
  vp::testing::spit(project_.path("endofbook.json"), "{broken");
  ExportRun r = run("aozora");
  r.bind_id = "b3";
  r.aozora_notes = true;
  ASSERT_TRUE(go(r));
  // Without the colophon, the blank line before it and the final line feed go too.
  EXPECT_EQ(exported("export.txt"), head + "本文");
}

TEST_F(ExportRunner, APictureIsNamedByItsFileNotByItsAssetId) {
  const auto record = [&](const std::string& id, const std::string& source,
                          const std::string& path) {
    // Both records carry the same title. Only the picture with an empty alternative text takes it;
    // the one with "挿絵" keeps its own words.
    project::AssetMetadata asset{
        .id = id, .asset_type = "image", .source = source, .path = path, .title = "表紙"};
    vp::testing::spit(project_.path("AssetMetadata/" + id + ".json"),
                      project::asset_metadata_to_pretty_json(asset));
  };
  record("01a2821f-0000-7000-8000-000000000001", "relative", "resources/cover.png");
  record("01a2821f-0000-7000-8000-000000000002", "web", "https://virako.example/moon.png");
  using document::KvzIrElement;
  // Replaces only n1; n2 and n3 are exported as well, which is why the checks below search the
  // text instead of comparing all of it.
  project_.node(
      "n1",
      KvzIrNode::root({
          KvzIrElement::with_fresh_id(KvzIrNode::image("01a2821f-0000-7000-8000-000000000001", "")),
          KvzIrElement::with_fresh_id(KvzIrNode::paragraph(
              {KvzIrNode::text("月"),
               KvzIrNode::image("01a2821f-0000-7000-8000-000000000002", "挿絵")})),
          KvzIrElement::with_fresh_id(KvzIrNode::image("no-such-asset", "")),
      }));
  // Aozora is used because the plain text writer puts out nothing for a picture.
  ASSERT_TRUE(go(run("aozora")));
  const std::string text = exported("export.txt");
  // A "relative" asset is named by the last part of its path, a "web" asset by its full address.
  EXPECT_NE(text.find("［＃表紙（cover.png）入る］"), std::string::npos) << text;
  EXPECT_NE(text.find("月［＃挿絵（https://virako.example/moon.png）入る］"), std::string::npos)
      << text;
  // A picture whose record is gone keeps what it had.
  EXPECT_NE(text.find("［＃（no-such-asset）入る］"), std::string::npos) << text;
  // The prefix is common to both recorded ids, so one search covers them.
  EXPECT_EQ(text.find("01a2821f"), std::string::npos) << text;
}

TEST_F(ExportRunner, RtfReadsTheSameInEveryEncoding) {
  project_.bind("b3", {{"n1", "wip"}});
  project_.node("n1", text_doc({"あ"}));
  ExportRun r = run("rtf");
  r.bind_id = "b3";
  ASSERT_TRUE(go(r));
  // Copied before the second export writes over the same file.
  const std::string utf8 = exported("export.rtf");
  r.encoding = "shift_jis";
  ASSERT_TRUE(go(r));
  EXPECT_EQ(exported("export.rtf"), utf8);
  // あ is U+3042, 12354 in decimal, followed by its two code page 932 bytes, 82 A0, as the
  // fallback. Characters beyond ASCII are escaped like this, so the file is plain ASCII and the
  // chosen encoding changes nothing.
  EXPECT_NE(utf8.find("\\u12354\\'82\\'a0"), std::string::npos);
}

TEST_F(ExportRunner, RubyStyleAndLocalTarget) {
  project_.bind("b3", {{"n1", "wip"}});
  document::ElementList elements;
  elements.push_back(document::KvzIrElement::with_fresh_id(
      KvzIrNode::paragraph({KvzIrNode::ruby({KvzIrNode::text("漢")}, "かん")})));
  project_.node("n1", KvzIrNode::root(std::move(elements)));
  vp::testing::TempDir local{"vp_export_local"};
  struct Case {
    std::string format;
    std::optional<std::string> style;
    std::string text;
  };
  // Without a usable style each format takes its own default: half-width parentheses for plain
  // text, 《》 for Aozora. The Aozora row has no "｜" because the base is a lone kanji at the start
  // of its line.
  const Case cases[] = {
      {"txt", std::nullopt, "漢(かん)"},
      {"txt", "hameln_tag", "[r:漢/かん]"},
      {"aozora", "Aozora", "漢《かん》"},  // not a style name: the default
      {"aozora", "narou_parentheses_full", "漢（かん）"},
  };
  for (const auto& c : cases) {
    ExportRun r = run(c.format);
    r.bind_id = "b3";
    r.ruby_style = c.style;
    r.target = "local";
    r.local_path = path_to_utf8(local.path());
    auto out = go(r);
    ASSERT_TRUE(out) << out.error();
    // A local target is written straight into the named folder, with no "exports" folder in
    // between.
    EXPECT_EQ(out->path, path_to_utf8(local.path() / "export.txt"));
    EXPECT_EQ(vp::testing::slurp(local.path() / "export.txt"), c.text);
  }
  EXPECT_TRUE(exports_empty());
  ExportRun r = run();
  r.target = "local";
  // The runner does not create a missing local folder; the export fails when it comes to write.
  r.local_path = path_to_utf8(local.path() / "missing");
  auto out = go(r);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().starts_with("Failed to write output file: ")) << out.error();
}

}  // namespace
}  // namespace vp::interchange
