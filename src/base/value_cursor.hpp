#pragma once
// Walks an in-memory JSON value with the same calls as the text reader
// (json_reader.hpp), so that one templated reader serves both inputs. Strings
// are moved out of the value as they are read: the value is consumed, and it
// must outlive the cursor.
//
// The first failure is kept; every later call returns false (or
// Next::fail) without touching the value.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/json_errors.hpp"
#include "base/json_reader.hpp"

namespace vp::json {

class ValueCursor {
 public:
  using Next = TextReader::Next;

  explicit ValueCursor(Json& root) : cur_(&root) {}

  [[nodiscard]] bool failed() const noexcept { return failed_; }
  [[nodiscard]] const std::string& error_message() const noexcept { return message_; }
  // Keeps `message` unless a failure came first; always false. A value has
  // no positions, so a deferred failure is the same as one here.
  bool fail_here(std::string message);
  bool fail_deferred(std::string message) { return fail_here(std::move(message)); }

  // The first character the value would have as text: '{', '[', '"', 'n',
  // 't', 'f', or '0' for any number.
  [[nodiscard]] int peek() const noexcept;
  // The number of members of the object about to be read (-1: no object).
  [[nodiscard]] std::ptrdiff_t object_size() const noexcept {
    return cur_->is_object() ? static_cast<std::ptrdiff_t>(cur_->size()) : -1;
  }
  // The number of items of the array about to be read (0: no array).
  [[nodiscard]] std::size_t array_size() const noexcept {
    return cur_->is_array() ? cur_->size() : 0;
  }
  [[nodiscard]] Json* current() const noexcept { return cur_; }

  bool read_string(std::string& out, std::string_view expected = expect::string) {
    if (failed_) return false;
    if (!cur_->is_string()) return invalid_type(expected);
    out = std::move(cur_->get_ref<std::string&>());
    return true;
  }
  // Integers that are not negative always come as unsigned, as from text.
  bool read_number(Number& out, std::string_view expected);
  // 1 for null, 0 for another value, -1 after a failure.
  int take_null() {
    if (failed_) return -1;
    return cur_->is_null() ? 1 : 0;
  }
  bool invalid_type(std::string_view expected) {
    return fail_here(invalid_type_of(*cur_, expected));
  }
  bool skip_value() { return !failed_; }
  bool colon() { return !failed_; }

  bool begin_seq(std::string_view expected);
  bool begin_map(std::string_view expected);
  Next next_element() {
    if (failed_) return Next::fail;
    Frame& f = frames_.back();
    auto& items = f.container->get_ref<Json::array_t&>();
    if (f.index >= items.size()) return Next::end;
    cur_ = &items[f.index++];
    return Next::item;
  }
  // `key` stays valid as long as the value does.
  Next next_key(std::string_view& key) {
    if (failed_) return Next::fail;
    Frame& f = frames_.back();
    auto& members =
        static_cast<Json::object_t::Container&>(f.container->get_ref<Json::object_t&>());
    if (f.index >= members.size()) return Next::end;
    auto& member = members[f.index++];
    key = member.first;
    cur_ = &member.second;
    return Next::item;
  }
  bool end_seq(bool body_ok) {
    frames_.pop_back();
    return body_ok && !failed_;
  }
  bool end_map(bool body_ok) { return end_seq(body_ok); }

 private:
  struct Frame {
    Json* container;
    std::size_t index;
  };
  Json* cur_;
  std::vector<Frame> frames_;
  bool failed_ = false;
  std::string message_;
};

}  // namespace vp::json
