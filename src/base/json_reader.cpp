/*
 * Pulls typed values straight out of JSON text, with the scanner supplying tokens, depth and
 * failure state. The scalar reads look at the next byte, then either consume a value of the wanted
 * kind or hand over to `invalid_type`, which words the refusal. Containers go in a fixed order: a
 * begin call opens a level, `next_element` or `next_key` runs before each item and stops in front
 * of the closing bracket, and the end call consumes that bracket and gives the level back. The
 * levels share `first_`, indexed by depth, which tells a comma that is due from one out of place.
 */
#include "base/json_reader.hpp"

#include <string>
#include <utility>

#include "base/json_errors.hpp"

namespace vp::json {

TextReader::TextReader(std::string_view input) noexcept : Scanner(input) {}

bool TextReader::enter() {
  if (!descend()) return false;
  // `depth()` already names the new level here, so the outer level keeps its own mark and a level
  // used before starts fresh.
  first_[depth()] = true;
  return true;
}

bool TextReader::read_json(Json& out) { return parse_value(*this, out); }

// ---- typed pieces --------------------------------------------------------

int TextReader::take_null() {
  if (peek() != 'n') return 0;
  // Once the `n` is consumed there is no way back to "another value follows", so a mismatch from
  // here on is -1, not 0.
  advance();
  return eat_ident("ull") ? 1 : -1;
}

// Scalars are scanned in full so that the message can quote them and the position falls behind
// them. A malformed scalar reports its own failure instead of the type mismatch.
bool TextReader::invalid_type(std::string_view expected) {
  const int c = peek();
  std::string found;
  switch (c) {
    case 'n':
      advance();
      if (!eat_ident("ull")) return false;
      found = found_null;
      break;
    case 't':
      advance();
      if (!eat_ident("rue")) return false;
      found = found_bool(true);
      break;
    case 'f':
      advance();
      if (!eat_ident("alse")) return false;
      found = found_bool(false);
      break;
    case '"': {
      advance();
      std::string_view text;
      if (!scan_buffered_string(text)) return false;
      found = found_string(text);
      break;
    }
    case '[':
      found = found_sequence;
      break;
    case '{':
      found = found_map;
      break;
    default: {
      if (!starts_number(c)) return fail_peek(Code::expected_value);
      Number num;
      if (!scan_number(num)) return false;
      found = num.describe();
    }
  }
  // The qualifier picks the free function that builds the text; the member of the same name hides
  // it.
  return fail_here(json::invalid_type(found, expected));
}

bool TextReader::read_string(std::string& out, std::string_view expected) {
  const int c = peek();
  // The end of input is sorted out first, because `invalid_type` would report it as
  // `expected_value`.
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '"') return invalid_type(expected);
  advance();
  return scan_string(out);
}

bool TextReader::read_bool(bool& out) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c == 't') {
    advance();
    // Written before the rest of the literal is checked, so `out` means nothing when false is
    // returned.
    out = true;
    return eat_ident("rue");
  }
  if (c == 'f') {
    advance();
    out = false;
    return eat_ident("alse");
  }
  return invalid_type(expect::boolean);
}

bool TextReader::read_number(Number& out, std::string_view expected) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (!starts_number(c)) return invalid_type(expected);
  return scan_number(out);
}

bool TextReader::read_f64(double& out) {
  Number num;
  if (!read_number(num, expect::f64)) return false;
  switch (num.kind) {
    case Number::Kind::unsigned_int:
      // A double has 53 significant bits, so a large integer may be rounded: 18446744073709551615
      // becomes 18446744073709551616.0.
      out = static_cast<double>(num.u);
      break;
    case Number::Kind::signed_int:
      out = static_cast<double>(num.i);
      break;
    case Number::Kind::floating:
      out = num.f;
      break;
  }
  return true;
}

bool TextReader::begin_seq(std::string_view expected) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '[') return invalid_type(expected);
  if (!enter()) return false;
  advance();
  return true;
}

bool TextReader::begin_map(std::string_view expected) {
  const int c = peek();
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '{') return invalid_type(expected);
  if (!enter()) return false;
  advance();
  return true;
}

TextReader::Shape TextReader::begin_struct(std::string_view expected) {
  const int c = peek();
  if (c < 0) {
    fail_peek(Code::eof_value);
    return Shape::fail;
  }
  if (c != '[' && c != '{') {
    invalid_type(expected);
    return Shape::fail;
  }
  if (!enter()) return Shape::fail;
  advance();
  // The shape also tells the caller which end call is due: `end_seq` for an array, `end_map` for
  // an object.
  return c == '[' ? Shape::seq : Shape::map;
}

// For `[1,2]` the first call sees `1` and clears `first`, the second steps over the comma to `2`,
// and the third meets `]` and leaves it for `end_seq`. For `[,1]` the first call still answers
// item, and the element's own reader has to refuse the comma.
TextReader::Next TextReader::next_element() {
  bool& first = first_[depth()];
  int c = peek();
  if (c == ']') return Next::end;
  if (c == ',' && !first) {
    advance();
    c = peek();
  } else if (c >= 0) {
    if (!first) {
      fail_peek(Code::expected_list_comma_or_end);
      return Next::fail;
    }
    first = false;
  } else {
    fail_peek(Code::eof_list);
    return Next::fail;
  }
  // Reached with `]` only after a comma, since a bracket seen first has already returned.
  if (c == ']') {
    fail_peek(Code::trailing_comma);
    return Next::fail;
  }
  if (c < 0) {
    fail_peek(Code::eof_value);
    return Next::fail;
  }
  return Next::item;
}

TextReader::Next TextReader::next_key(std::string_view& key) {
  bool& first = first_[depth()];
  int c = peek();
  if (c == '}') return Next::end;
  if (c == ',' && !first) {
    advance();
    c = peek();
  } else if (c >= 0) {
    if (!first) {
      fail_peek(Code::expected_object_comma_or_end);
      return Next::fail;
    }
    first = false;
  } else {
    fail_peek(Code::eof_object);
    return Next::fail;
  }
  // In `{,}` the comma arrives here unconsumed, because no member came before it, and is refused
  // as a key that is no string.
  if (c == '"') {
    advance();
    if (!scan_buffered_string(key)) return Next::fail;
    return Next::item;
  }
  if (c == '}') {
    fail_peek(Code::trailing_comma);
  } else if (c >= 0) {
    fail_peek(Code::key_must_be_string);
  } else {
    fail_peek(Code::eof_value);
  }
  return Next::fail;
}

// The closing bracket is looked for even when the body failed: a failure the
// body left unpositioned (missing field, short array) is placed after it.
bool TextReader::end_seq(bool body_ok) {
  ascend();
  // A fault of the ending itself is recorded only when nothing failed before it.
  const bool record = body_ok && !failed();
  int c = peek();
  bool ok = false;
  if (c == ']') {
    advance();
    ok = true;
  } else if (c == ',') {
    // Looking behind the comma tells surplus elements from a trailing comma: after two fields,
    // `[1,2,3]` shows `3` and `[1,2,]` shows `]`.
    advance();
    c = peek();
    if (record) fail_peek(c == ']' ? Code::trailing_comma : Code::trailing_characters);
  } else if (record) {
    fail_peek(c < 0 ? Code::eof_list : Code::trailing_characters);
  }
  if (!body_ok || failed()) {
    // For a record of two required fields, `[1]` leaves a deferred failure; with `]` consumed it
    // is placed at column 3.
    fix_position();
    return false;
  }
  return ok;
}

bool TextReader::end_map(bool body_ok) {
  ascend();
  const bool record = body_ok && !failed();
  const int c = peek();
  bool ok = false;
  if (c == '}') {
    advance();
    ok = true;
  } else if (record) {
    fail_peek(c == ',' ? Code::trailing_comma
                       : (c < 0 ? Code::eof_object : Code::trailing_characters));
  }
  if (!body_ok || failed()) {
    fix_position();
    return false;
  }
  return ok;
}

bool TextReader::read_unit_variant(std::span<const std::string_view> names, std::size_t& index) {
  const auto find = [&](std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return names.size();
  };
  const int c = peek();
  if (c == '"') {
    advance();
    std::string_view name;
    if (!scan_buffered_string(name)) return false;
    const std::size_t i = find(name);
    if (i == names.size()) return fail_here(unknown_variant(name, names));
    index = i;
    return true;
  }
  if (c < 0) return fail_peek(Code::eof_value);
  if (c != '{') return invalid_type(expect::string_or_map);

  // A value held in memory is refused for its number of members before its
  // member is looked at; reading the object ahead once to count them gives
  // text the same verdicts in the same order.
  const std::size_t start = offset();
  // Repeated keys count separately, so `{"A":null,"A":null}` is refused with two members, just as
  // `{}` is with none.
  std::size_t members = 0;
  if (!begin_map(expect::string_or_map)) return false;
  bool ok = true;
  for (;;) {
    std::string_view key;
    const Next next = next_key(key);
    if (next == Next::end) break;
    if (next == Next::fail || !colon() || !skip_value()) {
      ok = false;
      break;
    }
    ++members;
  }
  if (!end_map(ok)) return false;
  if (members != 1) return fail_here(invalid_value(found_map, expect::single_key_map));

  // `end_map` has given the level back, so `begin_map` can count it again and reset its `first_`
  // mark.
  rewind(start);
  if (!begin_map(expect::string_or_map)) return false;
  std::string_view key;
  ok = next_key(key) == Next::item;
  if (ok) {
    const std::size_t i = find(key);
    if (i == names.size()) {
      ok = fail_here(unknown_variant(key, names));
    } else {
      index = i;
      ok = colon();
    }
  }
  if (ok) {
    const int null = take_null();
    // On -1 `take_null` has already recorded the failure; only 0 still needs a message.
    if (null == 0) invalid_type(expect::unit_variant);
    ok = null == 1;
  }
  return end_map(ok);
}

}  // namespace vp::json
