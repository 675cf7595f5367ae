/*
 * Opens containers, reads numbers and records failures for a cursor that walks a Json tree in
 * place. begin_seq and begin_map push a frame for the value at cur_, next_element and next_key
 * move cur_ through that frame's children, and end_seq drops it. A type mismatch ends in
 * fail_here, whose flag stops later reads.
 */
#include "base/value_cursor.hpp"

#include <cstdint>
#include <utility>

namespace vp::json {

bool ValueCursor::fail_here(std::string message) {
  if (!failed_) {
    failed_ = true;
    message_ = std::move(message);
  }
  return false;
}

int ValueCursor::peek() const noexcept {
  switch (cur_->type()) {
    case Json::value_t::object:
      return '{';
    case Json::value_t::array:
      return '[';
    case Json::value_t::string:
      return '"';
    case Json::value_t::null:
      return 'n';
    case Json::value_t::boolean:
      return cur_->get<bool>() ? 't' : 'f';
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return '0';
    default:
      return -1;
  }
}

bool ValueCursor::read_number(Number& out, std::string_view expected) {
  if (failed_) return false;
  switch (cur_->type()) {
    case Json::value_t::number_unsigned:
      out.kind = Number::Kind::unsigned_int;
      out.u = cur_->get<std::uint64_t>();
      return true;
    case Json::value_t::number_integer: {
      const auto i = cur_->get<std::int64_t>();
      // A signed value that is not negative changes its tag: a stored int64 5 comes out as
      // unsigned_int with u = 5, while -5 stays signed_int.
      if (i >= 0) {
        out.kind = Number::Kind::unsigned_int;
        out.u = static_cast<std::uint64_t>(i);
      } else {
        out.kind = Number::Kind::signed_int;
        out.i = i;
      }
      return true;
    }
    case Json::value_t::number_float:
      out.kind = Number::Kind::floating;
      out.f = cur_->get<double>();
      return true;
    default:
      return invalid_type(expected);
  }
}

bool ValueCursor::begin_seq(std::string_view expected) {
  if (failed_) return false;
  if (!cur_->is_array()) return invalid_type(expected);
  // Index 0 is the next child to hand out; cur_ stays on the container until then.
  frames_.push_back({cur_, 0});
  return true;
}

bool ValueCursor::begin_map(std::string_view expected) {
  if (failed_) return false;
  if (!cur_->is_object()) return invalid_type(expected);
  frames_.push_back({cur_, 0});
  return true;
}

}  // namespace vp::json
