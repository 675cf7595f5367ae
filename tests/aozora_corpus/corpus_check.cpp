// The corpus check: every book of a folder of Aozora Bunko texts imports and
// comes back out whole. Each book is decoded, parsed, written as Aozora text
// and parsed again; a book fails when it is refused, when the second reading
// gives another document, or when writing the second reading out changes a
// character of the first export. Exits 77 (skipped) when the folder is absent.
//
//   vp_aozora_corpus_check FOLDER [--verbose] [--keep DIR]
//
// --keep writes the Aozora export of each failing book into DIR, to read.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/files.hpp"
#include "cli/aozora_round_trip.hpp"
#include "interchange/import/source_text.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vp_aozora_corpus_check FOLDER [--verbose]\n";
    return 2;
  }
  const fs::path folder = argv[1];
  bool verbose = false;
  fs::path keep;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--verbose") verbose = true;
    if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::cout << "The Aozora corpus is not here (" << folder.string()
              << "): the corpus check is skipped.\n";
    return 77;
  }
  std::vector<fs::path> books;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".txt") books.push_back(entry.path());
  }
  std::ranges::sort(books);
  if (books.empty()) {
    std::cout << "The folder " << folder.string() << " holds no .txt book.\n";
    return 1;
  }
  std::size_t passed = 0;
  for (const fs::path& book : books) {
    const std::string name = book.filename().string();
    std::string failure;
    auto bytes = vp::interchange::read_source_file(book);
    auto decoded = bytes ? vp::interchange::decode_source_bytes(*bytes)
                         : vp::Result<vp::interchange::DecodedSource>(vp::fail(bytes.error()));
    if (!decoded) {
      failure = "not decoded: " + decoded.error();
    } else {
      const std::string text = vp::interchange::normalize_newlines(std::move(decoded->text));
      auto trip = vp::cli::aozora_round_trip(text);
      if (!trip) {
        failure = "refused: " + trip.error();
      } else if (trip->difference) {
        failure = "document changed at " + *trip->difference;
        if (!keep.empty()) (void)vp::write_file_atomic(keep / name, trip->exported);
      } else if (auto again = vp::cli::aozora_round_trip(trip->exported); !again) {
        failure = "export refused: " + again.error();
      } else if (again->exported != trip->exported) {
        failure = "characters changed on the second export";
      }
    }
    if (failure.empty()) {
      ++passed;
      if (verbose) std::cout << "ok   " << name << '\n';
    } else {
      std::cout << "FAIL " << name << ": " << failure.substr(0, 400) << '\n';
    }
  }
  std::cout << passed << " of " << books.size() << " books round-trip whole.\n";
  return passed == books.size() ? 0 : 1;
}
