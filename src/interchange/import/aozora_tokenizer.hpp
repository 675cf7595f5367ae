#pragma once
// One line of Aozora Bunko text as a flat list of tokens: runs of plain text and
// one token per recognised notation (ruby in any notation the ruby table knows,
// external-character notes, and the annotations in ［＃…］). Block structure
// is built from the tokens by the parser; the scan tool counts them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/regex/regex.hpp"
#include "interchange/ruby/ruby_patterns.hpp"

namespace vp::interchange {

enum class AozoraTokenKind : std::uint8_t {
  Text,
  Ruby,         // text = base, second = reading
  Note,         // text = the annotation body
  Gaiji,        // text = the note body
  Kaeriten,     // text = inside the parentheses
  IndentStart,  // count, and wrap for "…、折り返してN字下げ"
  IndentEnd,
  LineIndent,  // count
  Heading,     // level, text
  AlignStart,  // text = "right" or "center"; single_line for ［＃地付き］ and ［＃中寄せ］
  AlignEnd,
  WarichuStart,
  WarichuEnd,
  PageBreak,
  Rule,
  Image,          // text = source, second = alternative text
  EmphasisStart,  // text = style word
  EmphasisEnd,
  SideLineStart,  // text = "solid"
  SideLineEnd,
  FontSize,  // scale
  TableStart,
  TableEnd,
  BoxStart,
  BoxEnd,
  // The retroactive annotations ［＃「X」に傍点］, ［＃「X」に傍線］ and
  // ［＃「X」は罫囲み］: text = style word, second = X. They are tokens of their own,
  // not encoded in text, so that any X (a colon in it, too) survives and plain
  // text never turns into one.
  EmphasisMark,
  SideLineMark,
  BoxMark,
  // The block heading ［＃中見出し］…［＃中見出し終わり］ (level); single_line
  // false for the ここから form, whose heading lines stand between the two.
  HeadingStart,
  HeadingEnd,
};

// Which ruby notations make ruby. A text in Aozora notation knows only its
// own two (｜base《reading》 and a kanji run before 《reading》): its
// parentheses, ASCII bars and box lines are text. What a writer pastes may be
// in any notation of the ruby table.
enum class RubyNotations : std::uint8_t { Aozora, Every };

// `text` and `second` are views into the tokenized line (or into constant
// words such as "right"): tokens live only as long as their line, and a book
// of a hundred thousand tokens is tokenized without copying any of them.
struct AozoraToken {
  AozoraTokenKind kind = AozoraTokenKind::Text;
  std::string_view text;
  std::string_view second;
  std::uint32_t count = 0;
  std::optional<std::uint32_t> wrap;
  std::uint8_t level = 0;
  float scale = 1.0f;
  // The one-line forms (［＃地付き］, ［＃中寄せ］), and the forms of emphasis,
  // side lines and headings without ここから, which pair on their line.
  bool single_line = false;
  // The annotation as it was written (with its brackets), so that notation
  // the writer does not change is written back as it came.
  std::string_view whole;
  // For headings: "同行" or "窓" for run-in and window headings.
  std::string_view variant;
  // The token's bytes in the line.
  std::size_t begin = 0;
  std::size_t end = 0;

  friend bool operator==(const AozoraToken&, const AozoraToken&) = default;
};

// The tokens of one line (no line terminator in it; valid UTF-8). The Text
// tokens and the spans of the others, in order, make up the whole line. At one
// position the notation that comes first in the table wins: every ruby notation,
// then the annotations, the catch-all note last.
//
// In Aozora notation (the default) the line is read in one pass, linear in its
// length whatever it holds: the full-width brackets are paired first, so an
// annotation holds any annotations inside it whole and an unclosed "［＃" is
// text. With every ruby notation the table below is searched instead.
std::vector<AozoraToken> tokenize_aozora_line(std::string_view line,
                                              RubyNotations notations = RubyNotations::Aozora);
// The same into `tokens`, replacing what it held: a caller that tokenizes
// line after line reuses one list. True when a Text token may hold a "［＃"
// or a "《" (a broken annotation or ruby); false only when none does.
bool tokenize_aozora_line(std::string_view line, std::vector<AozoraToken>& tokens,
                          RubyNotations notations = RubyNotations::Aozora);

// The token one annotation body (the text between "［＃" and its "］") stands
// for, spanning [begin, end) of its line; a body that names no form the
// parser builds is a Note.
AozoraToken classify_aozora_annotation(std::string_view body, std::size_t begin, std::size_t end);

// The keyword a note names (字下げ, 見出し, …), empty for none: such notes
// are counted in the import's report.
std::string_view aozora_note_keyword(std::string_view body);

struct AozoraTokenPattern {
  // A ruby entry, searched through its own shortcuts, or else the expression
  // of an annotation.
  const RubyPattern* ruby = nullptr;
  const Regex* regex = nullptr;
  // Text that every match contains (see RubyPattern::required); every match of
  // an annotation's expression starts with it.
  std::string_view required;
  AozoraToken (*convert)(std::string_view line, const RegexMatch& match) = nullptr;
  // The literal text every match of an annotation starts with (at least
  // `required`); empty for ruby entries.
  std::string_view prefix;
};

// The recognition table, built once per process on first use.
const std::vector<AozoraTokenPattern>& AOZORA_TOKEN_PATTERNS();

// The scale of ［＃文字サイズN］ (N / 10) or ［＃N倍］ (N); 1 when N does not read
// as an ASCII decimal number.
float aozora_font_scale(std::string_view body);

}  // namespace vp::interchange
