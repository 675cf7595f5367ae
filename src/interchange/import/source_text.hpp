#pragma once
// The front of the text import: a source file's bytes become UTF-8 text with
// "\n" line ends, and the text is taken for an Aozora Bunko book or plain text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vp::interchange {

// The largest source file an import or a scan reads. A book is a few MB; a file
// far larger is no book and would only exhaust memory in the parser.
inline constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{100} * 1000 * 1000;

// The whole file, refused above kMaxSourceBytes. Errors are the operating
// system's text, or the size refusal.
Result<std::string> read_source_file(const std::filesystem::path& path);

struct DecodedSource {
  std::string text;       // UTF-8
  bool was_utf8 = false;  // the bytes as a whole were valid UTF-8
};

// Valid UTF-8 is taken as it is; otherwise a byte-order mark chooses UTF-8 or
// UTF-16, NUL bytes in one half of every code unit UTF-16 without a mark (a
// file of NUL bytes only, or with NULs in no such pattern, is refused), and
// anything else is Shift_JIS (the "windows-31j" table). A UTF-8
// byte-order mark is dropped in every case, so it never becomes the first
// character of a book's title. Bytes that do not decode in the chosen encoding
// are refused with the line they stand on, never replaced: a book imported
// with holes in it would look complete. A long Shift_JIS text is decoded by
// ShiftJisTable on the calling thread; one the table cannot decode, by ICU on
// up to `threads` threads (0: as many as suit the machine); the result and
// the line of a refusal do not depend on how many.
Result<DecodedSource> decode_source_bytes(std::string_view bytes, std::size_t threads = 0);

// Shift_JIS ("windows-31j") to UTF-8 by table, the table made from ICU's
// decoder once per process: a book decodes several times faster than
// through ICU's UTF-16, to the same text.
class ShiftJisTable {
 public:
  static const ShiftJisTable& get();
  // `bytes` as UTF-8 in `out`; false (and `out` unspecified) at the first
  // byte the table cannot decode: a malformed or unmapped sequence, or one
  // ICU decodes to more than one character.
  bool decode(std::string_view bytes, std::string& out) const;

 private:
  ShiftJisTable();
  // The UTF-8 of a byte or a pair: up to three bytes in memory order (on a
  // little-endian machine) and the length in the top byte; 0 where the table
  // holds none.
  std::uint32_t single_[256] = {};
  // Per lead byte, its row in pairs_ (from 1); 0 for a byte that leads none.
  std::uint8_t row_[256] = {};
  std::vector<std::uint32_t> pairs_;  // 256 per row, by the second byte
};

// The lines (numbered from 1, as split_text_lines counts them after
// normalize_newlines) of a text with CR LF line ends whose line end is a line
// feed alone; none when no line ends in CR LF. A book copied together from
// pieces can hold a few, and its file is given back with them.
std::vector<std::size_t> bare_line_feed_lines(std::string_view text);

// Every "\r\n", then every remaining "\r", becomes "\n".
std::string normalize_newlines(std::string_view text);
// The same in place: a decoded book is not copied once more.
std::string normalize_newlines(std::string&& text);

// "aozora" or "plaintext"; a hint is returned unchanged. Text that was not
// UTF-8 is always Aozora text (those files come from Aozora Bunko); UTF-8 is
// Aozora text when it holds "《" or "［＃".
std::string detect_source_format(std::string_view text, bool was_utf8,
                                 const std::optional<std::string>& hint);

}  // namespace vp::interchange
