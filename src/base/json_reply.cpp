/*
 * Hands a reply over as text or as a value, moving out what it already holds in that form and
 * writing or parsing only the other form.
 */
#include "base/json_reply.hpp"

#include "base/json_parser.hpp"
#include "base/json_writer.hpp"

namespace vp::json {

std::string Reply::take_text() && {
  if (auto* written = std::get_if<Written>(&body_)) return std::move(written->text);
  return to_compact(std::get<Json>(body_));
}

Result<Json> Reply::take_value() && {
  if (auto* value = std::get_if<Json>(&body_)) return std::move(*value);
  auto read = parse(std::get<Written>(body_).text);
  if (!read) return fail("The reply's text is not JSON: " + read.error());
  return read;
}

}  // namespace vp::json
