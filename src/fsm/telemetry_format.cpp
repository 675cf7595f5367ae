/*
 * Builds the telemetry line from plain values. format_telemetry writes each optional part as
 * Some(...) or None, passing the source through quote_literal, the budget through format_duration
 * and the elapsed time through duration_seconds. Quoting walks the text one UTF-8 sequence at a
 * time with decode_utf8, while durations are split with integer arithmetic. The functions share no
 * mutable state, so the order of calls does not matter.
 */
#include "fsm/telemetry_format.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace vp::fsm {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// `integer` then, when `fraction` is not zero, "." and the fraction's digits
// (with `digits` places in all) without trailing zeros.
std::string with_fraction(std::int64_t integer, std::int64_t fraction, int digits,
                          std::string_view unit) {
  std::string out = fmt::format("{}", integer);
  if (fraction != 0) {
    // Padding to `digits` places keeps the place value: 1 of 9 digits becomes "000000001", not
    // "1".
    std::string frac = fmt::format("{:0{}}", fraction, digits);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  out += unit;
  return out;
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when the bytes
// there are no valid sequence.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = 0;
  // Smallest code point that needs the chosen length; C0 80 decodes to 0, below 0x80, and is
  // refused as overlong.
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which indexes the view without a bounds check.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C2 85 starts with 2 and gives (2 << 6) | 5 = 0x85.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Surrogates are refused too. `cp` is already written by now, so callers must test the length
  // first.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string format_duration(std::chrono::nanoseconds duration) {
  const std::int64_t total = duration.count() < 0 ? 0 : duration.count();
  const std::int64_t secs = total / kNanosPerSecond;
  const std::int64_t nanos = total % kNanosPerSecond;
  // Once this test fails, `nanos` is the whole duration; 1500 ms gives 1 and 500000000, hence
  // "1.5s".
  if (secs > 0) return with_fraction(secs, nanos, 9, "s");
  if (nanos >= 1'000'000) return with_fraction(nanos / 1'000'000, nanos % 1'000'000, 6, "ms");
  if (nanos >= 1'000) return with_fraction(nanos / 1'000, nanos % 1'000, 3, "\u00b5s");
  return with_fraction(nanos, 0, 0, "ns");
}

double duration_seconds(std::chrono::nanoseconds duration) {
  const std::int64_t total = duration.count() < 0 ? 0 : duration.count();
  return static_cast<double>(total / kNanosPerSecond) +
         static_cast<double>(total % kNanosPerSecond) / 1e9;
}

std::string quote_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(text, i, cp);
    if (len == 0) {
      out += "\\u{fffd}";
      // Skipping a single byte lets decoding resume at the next one, so FF followed by "a" keeps
      // the "a".
      ++i;
      continue;
    }
    switch (cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      default:
        // Covers DEL and the C1 controls as well; the doubled braces in the format come out as
        // literal ones.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string format_telemetry(std::string_view id, std::string_view status,
                             std::optional<std::string_view> state,
                             const std::optional<std::string>& source,
                             std::chrono::nanoseconds elapsed,
                             std::optional<std::chrono::nanoseconds> budget) {
  const std::string state_part = state ? fmt::format("Some({})", *state) : std::string("None");
  // An empty source still prints as Some(""), distinct from None.
  const std::string source_part =
      source ? fmt::format("Some({})", quote_literal(*source)) : std::string("None");
  const std::string budget_part =
      budget ? fmt::format("Some({})", format_duration(*budget)) : std::string("None");
  return fmt::format("[{}] Status: {}, State: {}, Source: {}, Elapsed: {:.2f}s, Budget: {}", id,
                     status, state_part, source_part, duration_seconds(elapsed), budget_part);
}

}  // namespace vp::fsm
