#pragma once
// The strict JSON text reader.
//
// `parse` turns a whole document into a `Json` value. `TextReader` is the same
// reader as a pull interface: the typed-record kit (json_record.hpp) drives it
// directly, so a record is read from text in one pass without building a value
// first, and every failure names the place where reading stopped.
//
// Rules: only space, tab, line feed and carriage return count as whitespace (a
// byte-order mark is refused like any other stray byte); nothing but
// whitespace may follow the document ("trailing characters"); at most 127
// levels of arrays and objects ("recursion limit exceeded"); strings must be
// UTF-8 without raw control characters and with valid escapes; integers are
// kept as unsigned or signed 64-bit numbers and everything else (fractions,
// exponents, integers beyond 64 bits, -0) as double. In a parsed object a
// repeated key keeps its first position and its last value.
//
// Positions are appended as " at line L column C": L counts from 1, C is the
// number of bytes of line L that were consumed when reading stopped (0 for a
// fault at the very start of a line, 1 for a fault at its first character).
//
// Failures are values, never exceptions; no allocation happens per character.
//
// The reader is built in three layers: the scanner (json_scanner.hpp: tokens
// and positions), the tree parser (json_parser.hpp: `parse`) and, here, the
// typed reader.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json.hpp"
#include "base/json_errors.hpp"
#include "base/json_parser.hpp"
#include "base/json_scanner.hpp"
#include "base/result.hpp"

namespace vp::json {

class TextReader : private Scanner {
 public:
  // The reader keeps a view of `input`, which must outlive it.
  explicit TextReader(std::string_view input) noexcept;
  // A temporary string would be freed before the first read: refused at
  // compile time.
  template <class S>
  requires std::same_as<std::remove_cv_t<S>, std::string>
  explicit TextReader(S&&) = delete;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // ---- Failure state. A reading call that fails records the failure and
  // returns false (or Next::fail, Shape::fail); the first failure recorded is
  // the one reported. Stop reading after a failure.
  using Scanner::failed;
  // error(): the full message with " at line L column C", empty when nothing
  // failed; error_message(): the message without the position.
  using Scanner::error;
  using Scanner::error_column;
  using Scanner::error_line;
  using Scanner::error_message;
  // Records a failure positioned at the bytes consumed so far. Use it for a
  // value that was read and then refused (a string that is no valid id).
  using Scanner::fail_here;
  // Records a failure that the enclosing read positions when it ends (missing
  // field, invalid length, duplicate field: these are placed after the
  // closing bracket or after the offending key).
  using Scanner::fail_deferred;
  // Gives a deferred failure the current position.
  using Scanner::fix_position;

  // ---- Input.
  // Skips whitespace; the next byte, or -1 at the end of the input.
  using Scanner::offset;
  using Scanner::peek;
  // After the top-level value: only whitespace may follow.
  using Scanner::finish;

  // ---- Scalars. Each skips leading whitespace and refuses other kinds of
  // value with "invalid type: {found}, expected {expected}".
  bool read_string(std::string& out, std::string_view expected = expect::string);
  bool read_bool(bool& out);
  // Any number; `expected` is used only when the value is not a number.
  bool read_number(Number& out, std::string_view expected);
  bool read_f64(double& out);
  // Any JSON value, within the nesting limit.
  bool read_json(Json& out);
  // Skips one value of any kind (checked for well-formedness, not limited in depth).
  using Scanner::skip_value;
  // When the next value is null, consumes it and returns 1; returns 0 when
  // another value follows and -1 on failure (a broken literal such as "nul").
  int take_null();
  // Describes the next value as found where `expected` was wanted and fails
  // with the invalid-type text (consuming a scalar, not a container).
  bool invalid_type(std::string_view expected);

  // ---- Containers. begin_* refuse other kinds with the invalid-type text and
  // count one nesting level; end_* must follow every successful begin_*,
  // with body_ok false when the body failed (the body's failure is kept and,
  // if deferred, positioned after the closing bracket).
  enum class Next : std::uint8_t { item, end, fail };
  enum class Shape : std::uint8_t { seq, map, fail };
  bool begin_seq(std::string_view expected);
  bool begin_map(std::string_view expected);
  // A record: an array (positional form) or an object.
  Shape begin_struct(std::string_view expected);
  // Before each element of an array: item (the element follows), end, fail.
  Next next_element();
  // Before each member of an object: item with the decoded key in `key`
  // (valid until the next reading call), end, or fail.
  Next next_key(std::string_view& key);
  // Between a key and its value.
  using Scanner::colon;
  bool end_seq(bool body_ok);
  bool end_map(bool body_ok);

  // A unit-only enumeration: a string equal to one of `names`, or an object
  // with one such key whose value is null. Sets `index` to the position in
  // `names`. A value of another kind is refused with the texts the reader of
  // in-memory values gives ("invalid type: integer `5`, expected string or
  // map", "invalid value: map, expected map with a single key", …).
  bool read_unit_variant(std::span<const std::string_view> names, std::size_t& index);

 private:
  bool enter();  // one nesting level, checked against the limit

  // Per nesting level (indexed by depth()): no element or member read yet.
  bool first_[kMaxDepth + 1] = {};
};

}  // namespace vp::json
