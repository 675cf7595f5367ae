// The corpus check: every book of a folder of Aozora Bunko texts imports and
// comes back out whole. Each book is decoded, parsed, written as Aozora text
// and parsed again; a book fails when it is refused, when the second reading
// gives another document, when the document holds fewer of a character of the
// book's words than the source, or when writing the second reading out
// changes a character of the first export, or when the export, written in
// the source's encoding and line ends, is not the source byte for byte (a
// source that mixes CR LF and LF keeps each where it was).
// Exits 77 (skipped) when the folder is absent. The books are looked for in
// the folder's subfolders too.
//
//   vp_aozora_corpus_check FOLDER [--verbose] [--keep DIR] [--survey]
//
// --keep writes the Aozora export of each failing book into DIR, to read.
// --survey (for a whole collection) lists only the books that are refused or
// change a character, and exits 0 whatever the shares; every run ends with the
// share of books that import, that come back with the same text, and that
// come back byte for byte.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "cli/aozora_round_trip.hpp"
#include "document/ir_writer.hpp"
#include "interchange/export/exporters.hpp"
#include "interchange/export/text_encoding.hpp"
#include "interchange/import/aozora_parser.hpp"
#include "interchange/import/aozora_tokenizer.hpp"
#include "interchange/import/imported_document.hpp"
#include "interchange/import/plain_text.hpp"
#include "interchange/import/source_text.hpp"

namespace fs = std::filesystem;

namespace {

using Counts = std::map<char32_t, std::size_t>;

void count(std::string_view text, Counts& counts) {
  for (std::size_t pos = 0; pos < text.size();) {
    const vp::Utf8Char c = vp::decode_utf8(text, pos);
    ++counts[c.code_point];
    pos += c.length == 0 ? 1 : c.length;
  }
}

// The characters of the source that are the book's words: its text, and the
// base and reading of its ruby; not the annotations.
Counts source_words(std::string_view text) {
  Counts counts;
  std::vector<vp::interchange::AozoraToken> tokens;
  for (std::string_view line : vp::interchange::split_text_lines(text)) {
    vp::interchange::tokenize_aozora_line(line, tokens);
    for (const auto& t : tokens) {
      if (t.kind == vp::interchange::AozoraTokenKind::Text) count(t.text, counts);
      if (t.kind == vp::interchange::AozoraTokenKind::Ruby) {
        count(t.text, counts);
        count(t.second, counts);
      }
    }
  }
  return counts;
}

// The same characters of a document: its text nodes and its ruby.
void document_words(const vp::Json& value, Counts& counts) {
  if (value.is_array()) {
    for (const auto& v : value) document_words(v, counts);
    return;
  }
  if (!value.is_object()) return;
  if (value.contains("type") && value.contains("data")) {
    const std::string type = value["type"].get<std::string>();
    if (type == "text" && value["data"].is_string()) {
      count(value["data"].get<std::string>(), counts);
      return;
    }
    if (type == "ruby" && value["data"].is_object()) {
      document_words(value["data"]["base"], counts);
      if (value["data"]["text"].is_string())
        count(value["data"]["text"].get<std::string>(), counts);
      return;
    }
  }
  for (auto it = value.begin(); it != value.end(); ++it) document_words(it.value(), counts);
}

// A word of the source that the document lost, or empty.
std::string lost_word(std::string_view text) {
  auto doc = vp::interchange::parse_aozora_document(text);
  if (!doc) return {};
  auto json = vp::document::ir_node_to_json(vp::interchange::flatten_imported_sections(*doc).node);
  if (!json) return {};
  Counts held;
  document_words(*json, held);
  for (const auto& [c, n] : source_words(text)) {
    const auto found = held.find(c);
    const std::size_t kept = found == held.end() ? 0 : found->second;
    if (kept < n) {
      return vp::encode_utf8(c) + " (" + std::to_string(n) + " in the source, " +
             std::to_string(kept) + " in the document)";
    }
  }
  return {};
}

// The export as the source's file would hold it: its line ends (CR LF when
// the source has any, but for the line feeds the book kept bare) and its
// encoding (Shift_JIS unless it was UTF-8).
std::string as_source_file(const vp::cli::AozoraRoundTrip& trip, std::string_view source,
                           bool was_utf8) {
  std::string text = source.find("\r\n") != std::string_view::npos
                         ? vp::interchange::with_crlf_line_ends(trip.exported, trip.bare_line_feeds)
                         : trip.exported;
  if (was_utf8) return text;
  auto encoded =
      vp::interchange::encode_output_text(text, vp::interchange::OutputEncoding::shift_jis);
  return encoded ? std::move(*encoded) : std::string();
}

std::string share(std::size_t part, std::size_t whole) {
  return fmt::format(
      "{} of {} ({:.2f} %)", part, whole,
      whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vp_aozora_corpus_check FOLDER [--verbose]\n";
    return 2;
  }
  const fs::path folder = argv[1];
  bool verbose = false;
  bool survey = false;
  fs::path keep;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--verbose") verbose = true;
    if (arg == "--survey") survey = true;
    if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::cout << "The Aozora corpus is not here (" << folder.string()
              << "): the corpus check is skipped.\n";
    return 77;
  }
  std::vector<fs::path> books;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".txt" && entry.is_regular_file(ec)) {
      books.push_back(entry.path());
    }
  }
  std::ranges::sort(books);
  if (books.empty()) {
    std::cout << "The folder " << folder.string() << " holds no .txt book.\n";
    return 1;
  }
  std::size_t passed = 0;
  std::size_t imported = 0;
  std::size_t same_text = 0;
  std::size_t same_bytes = 0;
  for (const fs::path& book : books) {
    const std::string name = fs::relative(book, folder, ec).string();
    std::string failure;
    // Only a refusal or a changed character is a fault of the survey; a
    // notation written in another form counts in the shares.
    bool fault = false;
    auto bytes = vp::interchange::read_source_file(book);
    auto decoded = bytes ? vp::interchange::decode_source_bytes(*bytes)
                         : vp::Result<vp::interchange::DecodedSource>(vp::fail(bytes.error()));
    if (!decoded) {
      failure = "not decoded: " + decoded.error();
      fault = true;
    } else {
      const std::vector<std::size_t> bare = vp::interchange::bare_line_feed_lines(decoded->text);
      const std::string text = vp::interchange::normalize_newlines(std::move(decoded->text));
      auto trip = vp::cli::aozora_round_trip(text, bare);
      fault = true;
      if (trip) {
        ++imported;
        if (trip->exported == text) ++same_text;
        // A byte-order mark is no part of the text the import reads.
        std::string_view source = *bytes;
        if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
        const std::string written = as_source_file(*trip, source, decoded->was_utf8);
        if (written == source) {
          ++same_bytes;
        } else {
          failure = "not the source byte for byte";
          if (!keep.empty()) (void)vp::write_file_atomic(keep / book.filename(), trip->exported);
        }
      }
      if (!trip) {
        failure = "refused: " + trip.error();
      } else if (trip->difference) {
        failure = "document changed at " + *trip->difference;
      } else if (const std::string lost = lost_word(text); !lost.empty()) {
        failure = "a character of the source is lost: " + lost;
      } else if (auto again = vp::cli::aozora_round_trip(trip->exported); !again) {
        failure = "export refused: " + again.error();
      } else if (again->exported != trip->exported) {
        failure = "characters changed on the second export";
      } else {
        fault = false;
      }
    }
    if (survey && !fault) failure.clear();
    if (failure.empty()) {
      ++passed;
      if (verbose) std::cout << "ok   " << name << '\n';
    } else {
      std::cout << "FAIL " << name << ": " << failure.substr(0, 400) << '\n';
    }
  }
  std::cout << passed << " of " << books.size() << " books round-trip whole.\n"
            << "import: " << share(imported, books.size()) << "\n"
            << "same text: " << share(same_text, books.size()) << "\n"
            << "byte for byte: " << share(same_bytes, books.size()) << "\n";
  return survey || passed == books.size() ? 0 : 1;
}
