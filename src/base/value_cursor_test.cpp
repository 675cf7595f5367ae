/*
 * Checks the cursor on small values built in memory: the order of members, the moving of strings,
 * the kinds of numbers, the first failure and empty containers. Each test follows the calls a
 * reader makes, a begin, then next until it stops answering item, then the end.
 */
#include "base/value_cursor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vp::json {
namespace {

using Next = ValueCursor::Next;

TEST(ValueCursor, WalksMembersInOrderAndMovesStringsOut) {
  Json value = Json::object();
  // "b" goes in before "a", so the expected list shows insertion order, not sorted keys.
  value["b"] = "first";
  value["a"] = Json::array({"x", "y"});
  ValueCursor c(value);
  ASSERT_EQ(c.peek(), '{');
  EXPECT_EQ(c.object_size(), 2);
  ASSERT_TRUE(c.begin_map(expect::map));
  std::vector<std::string> seen;
  std::string_view key;
  while (c.next_key(key) == Next::item) {
    seen.emplace_back(key);
    if (c.peek() == '"') {
      std::string s;
      ASSERT_TRUE(c.read_string(s));
      seen.push_back(s);
      continue;
    }
    EXPECT_EQ(c.array_size(), 2U);
    ASSERT_TRUE(c.begin_seq(expect::sequence));
    while (c.next_element() == Next::item) {
      std::string s;
      ASSERT_TRUE(c.read_string(s));
      seen.push_back(s);
    }
    ASSERT_TRUE(c.end_seq(true));
  }
  ASSERT_TRUE(c.end_map(true));
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "first", "a", "x", "y"}));
  // The value was consumed: its strings were moved, not copied.
  EXPECT_EQ(value["b"], "");
}

TEST(ValueCursor, NumbersComeAsTheTextReaderGivesThem) {
  struct Case {
    Json value;
    Number::Kind kind;
  };
  const std::vector<Case> cases = {
      {Json(std::int64_t{5}), Number::Kind::unsigned_int},
      {Json(std::uint64_t{18446744073709551615ULL}), Number::Kind::unsigned_int},
      {Json(std::int64_t{-5}), Number::Kind::signed_int},
      {Json(2.5), Number::Kind::floating},
  };
  for (const Case& k : cases) {
    // The cursor takes a reference it may change, and k is const, so each case is read from a
    // copy.
    Json value = k.value;
    ValueCursor c(value);
    Number n;
    ASSERT_TRUE(c.read_number(n, "u8")) << k.value;
    EXPECT_EQ(n.kind, k.kind) << k.value;
    EXPECT_EQ(n.describe(), describe(k.value)) << k.value;
  }
}

TEST(ValueCursor, KeepsTheFirstFailureAndStops) {
  Json value = Json::array({true, "x"});
  ValueCursor c(value);
  ASSERT_TRUE(c.begin_seq(expect::sequence));
  ASSERT_EQ(c.next_element(), Next::item);
  EXPECT_EQ(c.peek(), 't');
  std::string s;
  // The boolean under the cursor makes this the first failure; neither "later" nor the calls after
  // it replace its message.
  EXPECT_FALSE(c.read_string(s));
  EXPECT_FALSE(c.fail_here("later"));
  EXPECT_EQ(c.next_element(), Next::fail);
  // The body is reported as good, yet the recorded failure still makes the result false.
  EXPECT_FALSE(c.end_seq(true));
  EXPECT_TRUE(c.failed());
  EXPECT_EQ(c.error_message(), "invalid type: boolean `true`, expected a string");
}

TEST(ValueCursor, EmptyContainersEndAtOnce) {
  Json value = Json::object();
  ValueCursor c(value);
  ASSERT_TRUE(c.begin_map(expect::map));
  std::string_view key;
  EXPECT_EQ(c.next_key(key), Next::end);
  EXPECT_TRUE(c.end_map(true));
  // The empty map never moved the cursor, so it still stands on the root object and the message
  // names a map.
  EXPECT_FALSE(c.begin_seq(expect::sequence));
  EXPECT_EQ(c.error_message(), "invalid type: map, expected a sequence");
}

}  // namespace
}  // namespace vp::json
