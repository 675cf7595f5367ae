// The Aozora Bunko fixture books through the whole path: imported into a
// project, exported as Aozora text in Shift_JIS, and imported again; and the
// exported files read by independent tools (nkf, LibreOffice).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/paths.hpp"
#include "base/testing/temp_dir.hpp"
#include "interchange/export/export_runner.hpp"
#include "interchange/export/text_encoding.hpp"
#include "interchange/import/plain_text.hpp"
#include "interchange/import/source_text.hpp"
#include "interchange/import/test_support.hpp"
#include "interchange/import/text_import.hpp"

namespace vp::interchange {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
  const char* root = std::getenv("VP_TEST_SOURCE_DIR");
  return fs::path(root ? root : ".") / "tests" / "fixtures" / "aozora" / name;
}

constexpr const char* kBooks[] = {"izumi-kyoka_nihonbashi.txt", "kitahara-hakushu_omoide.txt",
                                  "nagatsuka-takashi_tsuchi.txt"};

// Standard output of a command; the test fails when the tool is missing, since
// the setup script installs it.
std::string run_tool(const std::string& command, const char* tool) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"),
                                             ::pclose);
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << tool;
    return out;
  }
  std::array<char, 65536> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
    out.append(buffer.data(), n);
  return out;
}

bool tool_present(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string shell_quote(const fs::path& p) {
  std::string out = "'";
  for (char c : path_to_utf8(p)) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The book as the import tests show it: each section's level and title, then
// its blocks (the section's heading first), with runs of adjacent text nodes
// joined: a text split only by an annotation that left nothing in the blocks
// (a same-line heading) reads the same either way.
std::string comparable(const ImportedDocument& doc) {
  std::function<void(document::NodeList&)> join_nodes;
  std::function<void(document::KvzIrNode&)> join = [&](document::KvzIrNode& node) {
    if (auto* nodes = std::get_if<document::NodeList>(&node.payload())) {
      join_nodes(*nodes);
    } else if (auto* heading = std::get_if<document::HeadingData>(&node.payload())) {
      join_nodes(heading->content);
    } else if (auto* elements = std::get_if<document::ElementList>(&node.payload())) {
      for (auto& e : *elements) join(e.node);
    } else if (auto* indented = std::get_if<document::IndentationData>(&node.payload())) {
      for (auto& e : indented->content) join(e.node);
    } else if (auto* aligned = std::get_if<document::AlignmentData>(&node.payload())) {
      for (auto& e : aligned->content) join(e.node);
    }
  };
  join_nodes = [&](document::NodeList& nodes) {
    document::NodeList out;
    for (auto& n : nodes) {
      join(n);
      if (!out.empty() && out.back().kind() == document::KvzIrKind::Text &&
          n.kind() == document::KvzIrKind::Text) {
        out.back() = document::KvzIrNode::text(out.back().text_value() + n.text_value());
      } else {
        out.push_back(std::move(n));
      }
    }
    nodes = std::move(out);
  };
  std::string out;
  for (const ImportedSection& section : doc.sections) {
    document::KvzIrNode root = document::KvzIrNode::root(section.blocks);
    join(root);
    out +=
        std::to_string(section.level) + " " + section.title + ": " + testing::render(root) + "\n";
  }
  return out;
}

struct Exported {
  ImportedDocument original;
  fs::path file;
};

// Imports a book into a new project and exports the whole bind.
Exported import_and_export(const vp::testing::TempDir& dir, const fs::path& book,
                           const std::string& format, const std::string& encoding) {
  Exported out;
  auto parsed = parse_source_file(book, "aozora");
  EXPECT_TRUE(parsed) << parsed.error();
  if (parsed) out.original = parsed->document;
  const fs::path project = dir / "project";
  auto imported = import_text_file(project, book, false, "aozora");
  EXPECT_TRUE(imported) << imported.error();
  if (!imported) return out;
  auto exported = run_export_internal(
      ExportRun{.project_root = path_to_utf8(project),
                .format = format,
                .target = "project",
                .bind_id = imported->bind_id,
                .include_export_states = {"outline", "candidate", "wip", "ready", "exclude"},
                .default_name = "book",
                .encoding = encoding,
                .line_ending = "CRLF"},
      [](logging::LogLevel, logging::LogCode, std::string_view) {});
  EXPECT_TRUE(exported) << exported.error();
  if (exported) {
    EXPECT_TRUE(exported->skipped.empty());
    out.file = path_from_utf8(exported->path);
  }
  return out;
}

TEST(AozoraRoundTrip, EveryFixtureBookComesBackTheSame) {
  ASSERT_TRUE(tool_present("nkf")) << "nkf is missing: run scripts/setup";
  for (const char* book : kBooks) {
    SCOPED_TRACE(book);
    vp::testing::TempDir dir{"vp_export_round_trip"};
    const Exported first = import_and_export(dir, fixture(book), "aozora", "shift_jis");
    ASSERT_FALSE(first.file.empty());

    // The book comes back as it came, byte for byte, every notation in the
    // form it was written in.
    const std::string bytes = vp::testing::slurp(first.file);
    EXPECT_TRUE(bytes == vp::testing::slurp(fixture(book))) << "the export differs from the book";

    auto again = parse_source_file(first.file, "aozora");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->document.title, first.original.title);
    EXPECT_EQ(again->document.author, first.original.author);
    EXPECT_EQ(again->document.colophon, first.original.colophon);
    EXPECT_EQ(comparable(again->document), comparable(first.original));

    // Debian's nkf reads the Shift_JIS file as we do.
    auto ours = decode_source_bytes(bytes);
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_FALSE(ours->was_utf8);
    EXPECT_EQ(run_tool("nkf -w --cp932 " + shell_quote(first.file), "nkf"), ours->text);
  }
}

// A book put together from pieces can hold a line feed alone among its CR LF
// line ends: it comes back where it was, wherever its line stands.
TEST(AozoraRoundTrip, ALineFeedAloneAmongCrLfComesBackWhereItWas) {
  const std::string head = "題\r\n作者\r\n\r\n";
  const char* const bodies[] = {
      "一行目\r\n\n二行目《にぎょうめ》\r\n",  // an empty line's
      "一行目\n\r\n二行目\r\n",                // a line of text's
      "［＃ここから２字下げ］\r\n中\r\n\n下\r\n［＃ここで字下げ終わり］\r\n後\r\n",
      // A block's opening and closing lines, twice over, and the last line.
      "前\r\n［＃ここから２字下げ］\n中\r\n［＃ここで字下げ終わり］\n"
      "［＃ここから３字下げ］\n中\r\n［＃ここで字下げ終わり］\n後\n",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    vp::testing::TempDir dir{"vp_export_round_trip"};
    auto source = encode_output_text(head + body, OutputEncoding::shift_jis);
    ASSERT_TRUE(source) << source.error();
    vp::testing::spit(dir / "book.txt", *source);
    const Exported first = import_and_export(dir, dir / "book.txt", "aozora", "shift_jis");
    ASSERT_FALSE(first.file.empty());
    EXPECT_EQ(vp::testing::slurp(first.file), *source);
  }
}

TEST(RtfExport, LibreOfficeReadsTheTextAndTheRubyReadings) {
  ASSERT_TRUE(tool_present("soffice")) << "LibreOffice (soffice) is missing: run scripts/setup";
  vp::testing::TempDir dir{"vp_export_rtf"};
  const Exported book =
      import_and_export(dir, fixture("kitahara-hakushu_omoide.txt"), "rtf", "shift_jis");
  ASSERT_FALSE(book.file.empty());
  const fs::path profile = dir / "lo-profile";
  const std::string command = "soffice -env:UserInstallation=file://" + path_to_utf8(profile) +
                              " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir " +
                              shell_quote(dir / "txt") + " " + shell_quote(book.file);
  (void)run_tool(command, "soffice");
  const std::string text = vp::testing::slurp(dir / "txt" / "book.txt");
  ASSERT_FALSE(text.empty()) << "LibreOffice wrote no text";

  // Every paragraph's text and every ruby pair of the book (written in the
  // default notation) is in what LibreOffice read.
  std::size_t checked = 0;
  std::function<void(const document::KvzIrNode&)> walk = [&](const document::KvzIrNode& node) {
    if (node.kind() == document::KvzIrKind::Ruby) {
      const auto& ruby = node.fields<document::RubyData>();
      const std::string written = "｜" + ruby.base.text() + "《" + ruby.text + "》";
      EXPECT_NE(text.find(written), std::string::npos) << written;
      ++checked;
    } else if (node.kind() == document::KvzIrKind::Text && node.text_value().size() > 6 &&
               node.text_value().find('\n') == std::string::npos) {
      EXPECT_NE(text.find(node.text_value()), std::string::npos) << node.text_value();
      ++checked;
    }
    if (node.kind() == document::KvzIrKind::Paragraph) {
      for (const auto& n : node.nodes()) walk(n);
    }
    if (const auto* list = std::get_if<document::ElementList>(&node.payload())) {
      for (const auto& e : *list) walk(e.node);
    }
  };
  walk(flatten_imported_sections(book.original).node);
  EXPECT_GT(checked, 100u);
}

}  // namespace
}  // namespace vp::interchange
