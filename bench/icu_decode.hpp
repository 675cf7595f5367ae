/*
 * Decodes in two passes, bytes to UTF-16 units and units to UTF-8, through buffers sized for the
 * worst case up front.
 */
#pragma once
// The yardstick of the import benchmarks: Shift_JIS to UTF-8 with ICU and
// nothing else.

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vp::bench {

inline std::string icu_decode(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-31j", &status);
  // No byte yields more than one unit, and the extra slot leaves room for the terminator.
  std::vector<UChar> units(bytes.size() + 1);
  const int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                       bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(converter);
  // A UTF-16 unit needs at most three UTF-8 bytes.
  std::string out(static_cast<std::size_t>(length) * 3, '\0');
  int32_t written = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, units.data(), length,
              &status);
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace vp::bench
