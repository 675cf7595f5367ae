#pragma once
// A JSON document read into one array of values instead of a tree of
// separately allocated ones: the search reads every node file of a project
// only to look at its texts once, and building and freeing a full value per
// file cost it most of its time. Strings without escapes are views of the
// input; a reader reused for the next document keeps its storage.
//
// It accepts exactly what json::parse accepts and reads the same values: a
// repeated key keeps its first position and its last value.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vp::commands {

class FlatJson {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

  struct Value {
    std::string_view key;         // of an object's member
    std::string_view text;        // of a string
    std::uint32_t first = kNone;  // an array's first element, an object's first member
    std::uint32_t next = kNone;   // the next element or member of the same container
    Kind kind = Kind::null;
  };

  // Reads `input`, which must outlive what is read from it. False where
  // json::parse refuses the text; nothing read is then to be used.
  bool read(std::string_view input);

  const Value& root() const { return values_.front(); }
  const Value& at(std::uint32_t index) const { return values_[index]; }
  // The member `key` of an object, or nullptr.
  const Value* find(const Value& object, std::string_view key) const;

 private:
  friend class FlatJsonBuilder;
  std::vector<Value> values_;
  std::deque<std::string> unescaped_;  // strings that held escapes, decoded
};

}  // namespace vp::commands
