#pragma once
// The chapter the save benchmarks save: paragraphs of Japanese text,
// kChapterChars characters in all, each with its paragraph id. The edited
// version differs by one character added to the first paragraph.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace vp::bench {

inline constexpr std::size_t kChapterChars = 100000;
inline constexpr std::size_t kParagraphChars = 200;

struct ChapterParagraph {
  std::string id;
  std::string text;
};

inline std::vector<ChapterParagraph> chapter_paragraphs(bool edited) {
  static const char* const kSyllables[] = {"あ", "い", "う", "え", "お", "か", "き", "く",
                                           "け", "こ", "さ", "し", "す", "せ", "そ", "。"};
  std::vector<ChapterParagraph> paragraphs;
  std::size_t chars = 0;
  for (std::size_t p = 0; chars < kChapterChars; ++p) {
    std::string text;
    for (std::size_t i = 0; i < kParagraphChars && chars < kChapterChars; ++i, ++chars) {
      text += kSyllables[(i * 7 + p) % 16];
    }
    if (p == 0 && edited) text += "＊";
    char id[40];
    std::snprintf(id, sizeof id, "0195726d-0000-7000-8000-%012zu", p);
    paragraphs.push_back({id, std::move(text)});
  }
  return paragraphs;
}

}  // namespace vp::bench
