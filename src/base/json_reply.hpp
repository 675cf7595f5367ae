#pragma once
// A command's answer on its way to the page: a value, or the compact text of
// one that its command wrote itself. A reply of megabytes (a month of typing
// history) is then never built as a tree, and its text reaches the page
// without being written out again.
//
//   Reply reply = Json{{"ok", true}};            // a value
//   Reply big = Reply::written(std::move(text));  // text to_compact would give
//   send(std::move(big).take_text());

#include <string>
#include <utility>
#include <variant>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vp::json {

class Reply {
 public:
  // Every value is a reply as it is.
  Reply(Json value) : body_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // Text the caller vouches is one JSON value in the compact form.
  static Reply written(std::string compact) { return Reply(Written{std::move(compact)}); }

  bool is_written() const { return std::holds_alternative<Written>(body_); }
  // The text the page receives: a written text as it is, a value written now.
  std::string take_text() &&;
  // The value: as it is, or a written text read back (for callers inside the
  // program, which read replies as trees).
  Result<Json> take_value() &&;

 private:
  struct Written {
    std::string text;
  };
  explicit Reply(Written written) : body_(std::move(written)) {}
  std::variant<Json, Written> body_;
};

}  // namespace vp::json
