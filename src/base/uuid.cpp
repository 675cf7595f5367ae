/*
 * Creates version 7 and version 4 ids from one process-wide generator, and converts ids to and
 * from text. The generator's mutex covers the random engine and the timestamp and counter that
 * keep version 7 ids increasing. Parsing tries the accepted shapes first and goes over the text a
 * second time just to word an error, so the explaining code relies on those attempts having
 * failed.
 */
#include "base/uuid.hpp"

#include <chrono>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace vp {
namespace {

// Digits sort before lower-case letters in ASCII, so the text forms of two ids sort the same way
// as their bytes.
constexpr char kHexDigits[] = "0123456789abcdef";

// Returns -1 for anything but a hexadecimal digit, bytes above 0x7F included.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 32 hexadecimal digits (hyphens already removed by the caller's layout).
bool read_digits(std::string_view digits, Uuid& out) {
  // The caller must pass at least 32 characters, as no length is checked here. A bad digit leaves
  // the bytes before it already written, so out is meaningful only on success.
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = hex_value(static_cast<unsigned char>(digits[2 * i]));
    const int lo = hex_value(static_cast<unsigned char>(digits[2 * i + 1]));
    if (hi < 0 || lo < 0) return false;
    out.bytes[i] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
  return true;
}

bool parse_simple(std::string_view s, Uuid& out) { return s.size() == 32 && read_digits(s, out); }

bool parse_hyphenated(std::string_view s, Uuid& out) {
  // The length test comes first because it makes the four index reads valid.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') {
    return false;
  }
  std::string digits;
  digits.reserve(32);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Dropping the four checked positions leaves exactly 32 characters. A hyphen anywhere else is
    // copied and then rejected as a digit.
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    digits.push_back(s[i]);
  }
  return read_digits(digits, out);
}

// Works out why a text that is none of the accepted shapes failed. The checks
// run in a fixed order so that the reason names the first thing wrong.
std::string explain_failure(std::string_view input) {
  // Later steps quote a whole character from the text, which needs well-formed input.
  if (!is_valid_utf8(input)) return "non-UTF8 input";

  std::string_view body = input;
  std::size_t offset = 0;
  bool simple = false;
  // The size test also keeps front() and back() away from an empty text.
  if (input.size() >= 2 && input.front() == '{' && input.back() == '}') {
    body = input.substr(1, input.size() - 2);
    offset = 1;
  } else if (input.starts_with("urn:uuid:")) {
    body = input.substr(9);
    offset = 9;
  } else {
    // Just unwrapped text can be reported as a simple form of the wrong length; "{}" is reported
    // by its group count instead.
    simple = true;
  }

  std::size_t hyphens = 0;
  // Positions of the first four hyphens, counted within body; further hyphens raise the count but
  // are not stored.
  std::size_t bounds[4] = {0, 0, 0, 0};
  std::size_t index = 0;
  while (index < body.size()) {
    const auto c = static_cast<unsigned char>(body[index]);
    if (c >= 0x80) {
      // The message quotes the complete character, not its first byte. Its position is a byte
      // position in the whole input counted from 1: index 35 inside braces gives 35 + 1 + 1 = 37.
      const std::size_t len = utf8_sequence_length(body, index);
      return fmt::format(
          "invalid character: expected an optional prefix of `urn:uuid:` followed by "
          "[0-9a-fA-F-], found `{}` at {}",
          body.substr(index, len), index + offset + 1);
    }
    if (c == '-') {
      if (hyphens < 4) bounds[hyphens] = index;
      ++hyphens;
    } else if (hex_value(c) < 0) {
      return fmt::format(
          "invalid character: expected an optional prefix of `urn:uuid:` followed by "
          "[0-9a-fA-F-], found `{}` at {}",
          static_cast<char>(c), index + offset + 1);
    }
    ++index;
  }

  if (hyphens == 0 && simple) {
    return fmt::format("invalid length: expected length 32 for simple format, found {}",
                       input.size());
  }
  if (hyphens != 4) {
    return fmt::format("invalid group count: expected 5, found {}", hyphens + 1);
  }
  // Each group after the first starts one past a hyphen, so the hyphens belong at 8, 13, 18 and
  // 23.
  constexpr std::size_t kGroupStarts[5] = {0, 9, 14, 19, 24};
  constexpr int kGroupLengths[5] = {8, 4, 4, 4, 12};
  for (std::size_t i = 0; i < 4; ++i) {
    // Stopping at the first misplaced hyphen means the group before it began where it should, so
    // the subtraction gives its true length and cannot go below zero. A second hyphen at 14 gives
    // 14 - 9 = 5 for group 1.
    if (bounds[i] != kGroupStarts[i + 1] - 1) {
      return fmt::format("invalid group length in group {}: expected {}, found {}", i,
                         kGroupLengths[i], bounds[i] - kGroupStarts[i]);
    }
  }
  // The first four groups are right, so the last one is too long; its length is
  // counted over the whole text, wrapper included.
  return fmt::format("invalid group length in group 4: expected 12, found {}",
                     input.size() - kGroupStarts[4]);
}

// Ordering holds among ids that share one last_ms_ and counter_, which is why the process uses a
// single instance.
class Generator {
 public:
  Generator() {
    // A default-constructed engine would produce the same sequence in every run.
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    engine_.seed(seed);
  }

  Uuid next_v7() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::uint64_t now_ms = now < 0 ? 0 : static_cast<std::uint64_t>(now);

    // The clock was read before the lock, so a thread that waited may hold a time older than
    // last_ms_; the counting branch below handles that too.
    std::lock_guard lock(mutex_);
    if (now_ms > last_ms_) {
      last_ms_ = now_ms;
      counter_ = fresh_counter();
    } else {
      // Same millisecond, or the clock stepped back: keep counting from the last
      // id. When the counter runs out, borrow the next millisecond.
      ++counter_;
      if (counter_ > kCounterMax) {
        // The higher millisecond outweighs the lower new counter, so order is kept. last_ms_ may
        // now be ahead of the clock, and calls keep counting until the clock passes it.
        ++last_ms_;
        counter_ = fresh_counter();
      }
    }
    // Drawn under the lock because the engine is shared state.
    const std::uint64_t tail = engine_();

    Uuid id;
    const std::uint64_t ms = last_ms_ & 0xFFFFFFFFFFFFULL;
    // The highest byte goes first, so comparing bytes compares times.
    for (int i = 0; i < 6; ++i) id.bytes[i] = static_cast<std::uint8_t>(ms >> (40 - 8 * i));
    // 42 counter bits: 12 in rand_a, 30 at the top of rand_b; 32 random bits follow.
    const std::uint64_t rand_a = counter_ >> 30;
    const std::uint64_t rand_b_hi = counter_ & 0x3FFFFFFFULL;
    // The version bits are the same in each id and leave the order to the counter. A counter of
    // 0x40000001 splits into 1 and 1, giving bytes 6 to 11 as 70 01 80 00 00 01.
    id.bytes[6] = static_cast<std::uint8_t>(0x70 | ((rand_a >> 8) & 0x0F));
    id.bytes[7] = static_cast<std::uint8_t>(rand_a & 0xFF);
    id.bytes[8] = static_cast<std::uint8_t>(0x80 | ((rand_b_hi >> 24) & 0x3F));
    id.bytes[9] = static_cast<std::uint8_t>(rand_b_hi >> 16);
    id.bytes[10] = static_cast<std::uint8_t>(rand_b_hi >> 8);
    id.bytes[11] = static_cast<std::uint8_t>(rand_b_hi);
    for (int i = 0; i < 4; ++i) id.bytes[12 + i] = static_cast<std::uint8_t>(tail >> (24 - 8 * i));
    return id;
  }

  Uuid next_v4() {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    {
      // The lock covers just the two draws; the rest works on local values.
      std::lock_guard lock(mutex_);
      a = engine_();
      b = engine_();
    }
    Uuid id;
    for (int i = 0; i < 8; ++i) id.bytes[i] = static_cast<std::uint8_t>(a >> (56 - 8 * i));
    for (int i = 0; i < 8; ++i) id.bytes[8 + i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    // Version and variant must be set after the random fill, which would overwrite them. They
    // leave 122 random bits.
    id.bytes[6] = static_cast<std::uint8_t>(0x40 | (id.bytes[6] & 0x0F));
    id.bytes[8] = static_cast<std::uint8_t>(0x80 | (id.bytes[8] & 0x3F));
    return id;
  }

 private:
  static constexpr std::uint64_t kCounterMax = (1ULL << 42) - 1;

  // A random start in the lower half leaves room for 2^41 increments within one
  // millisecond before the borrow is needed.
  std::uint64_t fresh_counter() { return engine_() & ((1ULL << 41) - 1); }

  // Guards the three fields below, for both kinds of id.
  std::mutex mutex_;
  std::mt19937_64 engine_;
  // Timestamp of the latest version 7 id, not necessarily the current time. It must not decrease.
  std::uint64_t last_ms_ = 0;
  std::uint64_t counter_ = 0;
};

Generator& generator() {
  // Built on first use; the language guarantees that threads arriving together construct it once.
  static Generator instance;
  return instance;
}

}  // namespace

std::string Uuid::to_string() const {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHexDigits[bytes[i] >> 4]);
    out.push_back(kHexDigits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string Uuid::to_simple_string() const {
  std::string out;
  out.reserve(32);
  for (auto b : bytes) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0F]);
  }
  return out;
}

Uuid new_uuid_v7() { return generator().next_v7(); }

Uuid new_uuid_v4() { return generator().next_v4(); }

Result<Uuid> parse_uuid(std::string_view text) {
  // Shared by all the attempts: a failed one may leave some bytes set, but a successful one writes
  // all 16.
  Uuid id;
  if (parse_simple(text, id)) return id;
  if (parse_hyphenated(text, id)) return id;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}' &&
      parse_hyphenated(text.substr(1, 36), id)) {
    return id;
  }
  // 9 characters of prefix and 36 of id make 45. The prefix is matched in lower case only.
  if (text.size() == 45 && text.starts_with("urn:uuid:") && parse_hyphenated(text.substr(9), id)) {
    return id;
  }
  return fail(explain_failure(text));
}

}  // namespace vp
