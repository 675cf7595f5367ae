#include "interchange/import/source_text.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "interchange/import/parallel_ranges.hpp"

namespace vp::interchange {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The line (from 1) on which byte `offset` of the source stands, counting the
// line ends the import recognises. `unit` is 1 for byte encodings and 2 for
// UTF-16, whose line ends are the code units 0x000A and 0x000D.
std::size_t line_of_offset(std::string_view bytes, std::size_t offset, std::size_t unit,
                           bool big_endian) {
  const auto unit_at = [&](std::size_t i) -> unsigned {
    if (unit == 1) return static_cast<unsigned char>(bytes[i]);
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (a << 8) | b : (b << 8) | a;
  };
  std::size_t line = 1;
  for (std::size_t i = 0; i + unit <= offset; i += unit) {
    const unsigned u = unit_at(i);
    if (u == '\n') {
      ++line;
    } else if (u == '\r') {
      if (!(i + 2 * unit <= bytes.size() && unit_at(i + unit) == '\n')) ++line;
    }
  }
  return line;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Why a piece of the source did not decode: the offset (in the whole file) of
// the first byte that cannot be decoded, or a failure that has none.
struct PieceFailure {
  std::optional<std::size_t> offset;
  std::string error;
};

// Decodes one piece of the source with the ICU converter `name` into UTF-8 in
// `out`, stopping at the first sequence that is malformed or has no mapping.
// `offset` is where the piece starts in the whole file.
std::optional<PieceFailure> decode_piece(const char* name, std::string_view piece,
                                         std::size_t offset, std::string_view label,
                                         std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) {
    return PieceFailure{std::nullopt, fmt::format("The {} decoder is not available: {}", label,
                                                  u_errorName(status))};
  }
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // Every source byte gives at most one UTF-16 unit in these encodings. The
  // buffers are left uninitialised: the converters write what is read back.
  const std::size_t capacity = piece.size() + 1;
  std::unique_ptr<UChar[]> units(new UChar[capacity]);
  const char* source = piece.data();
  const char* source_end = piece.data() + piece.size();
  UChar* target = units.get();
  status = U_ZERO_ERROR;
  ucnv_toUnicode(converter.get(), &target, units.get() + capacity, &source, source_end, nullptr,
                 true, &status);
  if (U_FAILURE(status)) {
    char invalid[32];
    int8_t invalid_length = sizeof invalid;
    UErrorCode ignored = U_ZERO_ERROR;
    ucnv_getInvalidChars(converter.get(), invalid, &invalid_length, &ignored);
    const std::size_t consumed = static_cast<std::size_t>(source - piece.data());
    const std::size_t bad = std::min<std::size_t>(consumed, std::max<int8_t>(invalid_length, 0));
    return PieceFailure{offset + consumed - bad, {}};
  }
  const int32_t length = static_cast<int32_t>(target - units.get());
  status = U_ZERO_ERROR;
  out.resize_and_overwrite(static_cast<std::size_t>(length) * 3, [&](char* data, std::size_t size) {
    int32_t written = 0;
    u_strToUTF8(data, static_cast<int32_t>(size), &written, units.get(), length, &status);
    return U_FAILURE(status) ? 0 : static_cast<std::size_t>(written);
  });
  if (U_FAILURE(status)) {
    // Only an unpaired surrogate gets here; the converters above refuse those.
    return PieceFailure{std::nullopt,
                        fmt::format("The file is not valid {}: {}", label, u_errorName(status))};
  }
  return std::nullopt;
}

}  // namespace

ShiftJisTable::ShiftJisTable() {
  // ICU decodes every byte, then every lead byte with every byte after it, in
  // two calls: each candidate stands on a line of its own, invalid sequences
  // are skipped, and the offset of each unit tells which candidate made it.
  // A candidate maps when its units all come from its own first byte and the
  // line feed after it is the next unit. Decoding one candidate at a time
  // would cost more than decoding a whole book.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("windows-31j", &status));
  if (U_FAILURE(status)) return;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return;
  // The UTF-8 of each candidate, by the offset of its first byte.
  const auto decode_lines = [&](std::string_view candidates, std::size_t width, const auto& keep) {
    std::vector<UChar> units(candidates.size() + 1);
    std::vector<int32_t> offsets(candidates.size() + 1);
    const char* source = candidates.data();
    UChar* target = units.data();
    int32_t* offset = offsets.data();
    status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter.get());
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source,
                   candidates.data() + candidates.size(), offset, true, &status);
    if (U_FAILURE(status)) return;
    const std::size_t count = static_cast<std::size_t>(target - units.data());
    for (std::size_t u = 0; u < count;) {
      const std::size_t at = static_cast<std::size_t>(offsets[u]);
      std::size_t end = u;
      while (end < count && static_cast<std::size_t>(offsets[end]) == at) ++end;
      // A candidate starts every width + 1 bytes; its line feed follows it.
      const bool own = at % (width + 1) == 0 && end < count &&
                       static_cast<std::size_t>(offsets[end]) == at + width && units[end] == u'\n';
      if (own) {
        char utf8[8];
        int32_t written = 0;
        UErrorCode ignored = U_ZERO_ERROR;
        u_strToUTF8(utf8, sizeof utf8, &written, units.data() + u, static_cast<int32_t>(end - u),
                    &ignored);
        if (U_SUCCESS(ignored) && written >= 1 && written <= 3) {
          keep(at / (width + 1), std::string_view(utf8, static_cast<std::size_t>(written)));
        }
      }
      u = end;
    }
  };
  // The bytes in memory order, then the length in the top byte.
  const auto code = [](std::string_view utf8) {
    std::uint32_t c = static_cast<std::uint32_t>(utf8.size()) << 24;
    for (std::size_t k = 0; k < utf8.size(); ++k) {
      c |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[k])) << (8 * k);
    }
    return c;
  };
  std::string singles;
  for (int b = 0; b < 256; ++b) {
    singles += static_cast<char>(b);
    singles += '\n';
  }
  decode_lines(singles, 1, [&](std::size_t b, std::string_view utf8) { single_[b] = code(utf8); });
  // A byte that is no character of its own may lead a pair.
  std::string pairs;
  std::vector<unsigned> leads;
  for (unsigned b = 0; b < 256; ++b) {
    if (single_[b] != 0) continue;
    leads.push_back(b);
    // Only these follow a lead byte in the encoding; a pair outside them the
    // table leaves to ICU.
    for (unsigned t = 0x40; t <= 0xFC; ++t) {
      pairs += static_cast<char>(b);
      pairs += static_cast<char>(t);
      pairs += '\n';
    }
  }
  pairs_.assign(leads.size() * 256, 0);
  for (std::size_t k = 0; k < leads.size(); ++k) row_[leads[k]] = static_cast<std::uint8_t>(k + 1);
  constexpr std::size_t kTrails = 0xFC - 0x40 + 1;
  decode_lines(pairs, 2, [&](std::size_t k, std::string_view utf8) {
    pairs_[(k / kTrails) * 256 + 0x40 + k % kTrails] = code(utf8);
  });
}

const ShiftJisTable& ShiftJisTable::get() {
  static const ShiftJisTable table;
  return table;
}

bool ShiftJisTable::decode(std::string_view bytes, std::string& out) const {
  static_assert(std::endian::native == std::endian::little, "codes are written in memory order");
  // The tables are read through locals: every byte written could otherwise
  // alias them, and each would be loaded again per character.
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  const std::uint32_t* const single = single_;
  const std::uint8_t* const rows = row_;
  const std::uint32_t* const pairs = pairs_.data();
  bool whole = true;
  // A byte gives at most three bytes of UTF-8, two bytes at most three; and
  // one byte more, as each character is written as four.
  out.resize_and_overwrite(size * 3 + 1, [&](char* data, std::size_t) {
    char* to = data;
    std::size_t i = 0;
    while (i < size) {
      std::uint32_t code = single[in[i]];
      std::size_t used = 1;
      if (code == 0) {
        const std::uint8_t row = rows[in[i]];
        if (row == 0 || i + 1 == size) break;
        code = pairs[(static_cast<std::size_t>(row - 1) << 8) | in[i + 1]];
        if (code == 0) break;
        used = 2;
      }
      // The next character overwrites what stands past this one's length.
      std::memcpy(to, &code, 4);
      to += code >> 24;
      i += used;
    }
    whole = i == size;
    return static_cast<std::size_t>(to - data);
  });
  return whole;
}

namespace {

// Decodes `bytes` (already past the `skipped` bytes of any byte-order mark of
// `whole`) with the ICU converter `name`. A long Shift_JIS text is decoded in
// pieces on a few threads: a line feed byte is never part of a two-byte
// character there and the encoding has no state, so a piece may start after
// any line feed and decodes exactly as it would within the whole.
Result<std::string> decode_with(const char* name, std::string_view bytes, std::string_view label,
                                std::string_view whole, std::size_t skipped, std::size_t unit,
                                bool big_endian, std::size_t most_threads) {
  constexpr std::size_t kBytesPerPiece = 32 * 1024;
  const std::size_t threads = threads_for_text(bytes.size(), most_threads);
  std::vector<std::size_t> starts{0};
  if (threads > 1) {
    for (std::size_t at = kBytesPerPiece; at < bytes.size();) {
      const std::size_t line_feed = bytes.find('\n', at);
      if (line_feed == std::string_view::npos || line_feed + 1 == bytes.size()) break;
      starts.push_back(line_feed + 1);
      at = line_feed + 1 + kBytesPerPiece;
    }
  }
  starts.push_back(bytes.size());
  const std::size_t count = starts.size() - 1;
  std::vector<std::string> pieces(count);
  std::vector<std::optional<PieceFailure>> failures(count);
  const auto decode = [&](std::size_t k) {
    failures[k] = decode_piece(name, bytes.substr(starts[k], starts[k + 1] - starts[k]),
                               skipped + starts[k], label, pieces[k]);
  };
  run_pieces_in_turn(count, threads, decode);
  // The first piece that failed holds the first byte that cannot be decoded.
  for (const auto& failure : failures) {
    if (!failure) continue;
    if (!failure->offset) return fail(failure->error);
    return fail(fmt::format(
        "Line {}: the file is not valid {} (byte {} cannot be decoded); nothing was imported",
        line_of_offset(whole, *failure->offset, unit, big_endian), label, *failure->offset + 1));
  }
  if (count == 1) return std::move(pieces[0]);
  std::size_t total = 0;
  for (const std::string& piece : pieces) total += piece.size();
  std::string out;
  out.reserve(total);
  for (const std::string& piece : pieces) out += piece;
  return out;
}

// The line of the first byte that is not part of valid UTF-8.
std::size_t first_invalid_utf8_line(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Char c = decode_utf8(bytes, pos);
    if (!c.valid) break;
    pos += c.length;
  }
  return line_of_offset(bytes, pos, 1, false);
}

// Where the NUL bytes of a text stand. Shift_JIS and UTF-8 text has none; in
// UTF-16 every character of the ASCII range (line ends, spaces, digits) has
// one, always in the same half of its code unit.
struct NulPattern {
  std::size_t even = 0;
  std::size_t odd = 0;
};

NulPattern nul_pattern(std::string_view bytes) {
  NulPattern p;
  for (std::size_t at = bytes.find('\0'); at != std::string_view::npos;
       at = bytes.find('\0', at + 1)) {
    ++(at % 2 == 0 ? p.even : p.odd);
  }
  return p;
}

}  // namespace

Result<std::string> read_source_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxSourceBytes) {
    return fail(fmt::format("{} is too large to import (more than 100 MB)", quoted_path(path)));
  }
  auto bytes = read_file(path, kMaxSourceBytes);
  if (!bytes) return fail(bytes.error());
  return bytes;
}

Result<DecodedSource> decode_source_bytes(std::string_view bytes, std::size_t threads) {
  constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
  const bool marked_utf16 =
      starts_with_bytes(bytes, "\xFF\xFE") || starts_with_bytes(bytes, "\xFE\xFF");
  if (const NulPattern nul = nul_pattern(bytes); !marked_utf16 && (nul.even || nul.odd)) {
    if (nul.even + nul.odd == bytes.size()) {
      return fail("The file holds nothing but NUL bytes: it is no text; nothing was imported");
    }
    // NULs in one half of the code units only: UTF-16 without a byte-order
    // mark, little-endian when the high (second) byte is the empty one.
    if ((nul.even == 0) != (nul.odd == 0) && bytes.size() % 2 == 0) {
      const bool big = nul.even > 0;
      auto text = decode_with(big ? "UTF-16BE" : "UTF-16LE", bytes, "UTF-16", bytes, 0, 2, big, 1);
      if (!text) {
        return fail(fmt::format(
            "The file looks like UTF-16 without a byte-order mark, but it does not decode as "
            "UTF-16 ({}); nothing was imported",
            text.error()));
      }
      return DecodedSource{std::move(*text), false};
    }
    return fail(fmt::format(
        "Line {}: the file holds NUL bytes, which no Shift_JIS or UTF-8 text has; it looks like "
        "a binary file; nothing was imported",
        line_of_offset(bytes, bytes.find('\0'), 1, false)));
  }
  if (is_valid_utf8(bytes)) {
    if (starts_with_bytes(bytes, kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    return DecodedSource{std::string(bytes), true};
  }
  if (starts_with_bytes(bytes, kUtf8Bom)) {
    return fail(fmt::format("Line {}: the file is not valid UTF-8; nothing was imported",
                            first_invalid_utf8_line(bytes)));
  }
  if (starts_with_bytes(bytes, "\xFF\xFE") || starts_with_bytes(bytes, "\xFE\xFF")) {
    const bool big = bytes[0] == '\xFE';
    // Decoded whole, on one thread: a line feed byte may be half of a UTF-16 unit.
    auto text =
        decode_with(big ? "UTF-16BE" : "UTF-16LE", bytes.substr(2), "UTF-16", bytes, 2, 2, big, 1);
    if (!text) return fail(text.error());
    return DecodedSource{std::move(*text), false};
  }
  // The table decodes a book on one thread faster than ICU on eight; a text
  // it cannot decode goes to ICU, which finds and words the refusal. Making
  // the table costs about what ICU takes for 200 KB of text, so a short
  // text goes to ICU straight away.
  constexpr std::size_t kTableFrom = 256 * 1024;
  if (std::string text; bytes.size() >= kTableFrom && ShiftJisTable::get().decode(bytes, text)) {
    return DecodedSource{std::move(text), false};
  }
  auto text = decode_with("windows-31j", bytes, "Shift_JIS", bytes, 0, 1, false, threads);
  if (!text) return fail(text.error());
  return DecodedSource{std::move(*text), false};
}

std::vector<std::size_t> bare_line_feed_lines(std::string_view text) {
  std::vector<std::size_t> lines;
  if (text.find("\r\n") == std::string_view::npos) return lines;
  std::size_t line = 1;
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t lf = text.find('\n', from);
    const bool last = lf == std::string_view::npos;
    if (last) lf = text.size();
    // A "\r" alone ends a line too once normalised.
    std::string_view piece = text.substr(from, lf - from);
    if (!last && piece.ends_with('\r')) piece.remove_suffix(1);
    for (std::size_t cr = piece.find('\r'); cr != std::string_view::npos;
         cr = piece.find('\r', cr + 1)) {
      ++line;
    }
    if (last) break;
    if (lf == 0 || text[lf - 1] != '\r') lines.push_back(line);
    ++line;
    from = lf + 1;
  }
  return lines;
}

std::string normalize_newlines(std::string_view text) {
  return normalize_newlines(std::string(text));
}

std::string normalize_newlines(std::string&& text) {
  std::size_t cr = text.find('\r');
  if (cr == std::string::npos) return std::move(text);
  // Each line end shrinks or stays, so the text is rewritten from front to
  // back over itself.
  std::size_t out = cr;
  for (std::size_t from = cr; from < text.size();) {
    cr = text.find('\r', from);
    const std::size_t run_end = cr == std::string::npos ? text.size() : cr;
    if (out != from) std::memmove(text.data() + out, text.data() + from, run_end - from);
    out += run_end - from;
    if (cr == std::string::npos) break;
    text[out++] = '\n';
    from = cr + 1;
    if (from < text.size() && text[from] == '\n') ++from;
  }
  text.resize(out);
  return std::move(text);
}

std::string detect_source_format(std::string_view text, bool was_utf8,
                                 const std::optional<std::string>& hint) {
  if (hint) return *hint;
  if (was_utf8 && text.find("《") == std::string_view::npos &&
      text.find("［＃") == std::string_view::npos) {
    return "plaintext";
  }
  return "aozora";
}

}  // namespace vp::interchange
