/*
 * Parses pairs of JSON texts and checks json_equal on each in both argument orders, against the
 * verdict stored beside them. A separate test builds its numbers in memory, where signed or
 * unsigned storage can be chosen directly.
 */
#include "storage/json_equal.hpp"

#include <ostream>

#include <gtest/gtest.h>

#include "base/json_reader.hpp"

namespace vp::storage {
namespace {

struct EqualCase {
  const char* a;
  const char* b;
  bool equal;
};

// Names the case by its texts, so test listings do not show its bytes.
void PrintTo(const EqualCase& c, std::ostream* os) {
  *os << c.a << (c.equal ? " == " : " != ") << c.b;
}

class JsonEqualTest : public ::testing::TestWithParam<EqualCase> {};

TEST_P(JsonEqualTest, ComparesAsTheSaveDoes) {
  const auto& c = GetParam();
  auto a = json::parse(c.a);
  auto b = json::parse(c.b);
  // A text that does not parse ends the case here, before either result is dereferenced.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(json_equal(*a, *b), c.equal) << c.a << " vs " << c.b;
  // Object comparison walks the first argument and looks up in the second, so the swapped call can
  // take a different path through it.
  EXPECT_EQ(json_equal(*b, *a), c.equal) << "not symmetric: " << c.a << " vs " << c.b;
}

// The pair with keys a,b and a,c has equal sizes, so only the failed key lookup tells it apart.
// The nested pair swaps members at two levels and must still match.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEqualTest,
    ::testing::Values(EqualCase{"null", "null", true}, EqualCase{"true", "true", true},
                      EqualCase{"true", "false", false}, EqualCase{"1", "1", true},
                      EqualCase{"1", "1.0", false}, EqualCase{"1.5", "1.5", true},
                      EqualCase{"-3", "-3", true}, EqualCase{"-3", "3", false},
                      EqualCase{"\"a\"", "\"a\"", true}, EqualCase{"\"a\"", "\"b\"", false},
                      EqualCase{"0", "false", false}, EqualCase{"null", "{}", false},
                      EqualCase{"[1,2]", "[1,2]", true}, EqualCase{"[1,2]", "[2,1]", false},
                      EqualCase{"[1]", "[1,1]", false},
                      EqualCase{R"({"a":1,"b":{"x":[1,{"y":2,"z":3}]}})",
                                R"({"b":{"x":[1,{"z":3,"y":2}]},"a":1})", true},
                      EqualCase{R"({"a":1})", R"({"a":1,"b":2})", false},
                      EqualCase{R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
                      EqualCase{R"({"a":[1]})", R"({"a":[1.0]})", false}));

TEST(JsonEqual, SignedAndUnsignedIntegersOfOneValueAreEqual) {
  // Values built in memory may hold a positive integer as signed.
  EXPECT_TRUE(json_equal(Json(std::int64_t{5}), Json(std::uint64_t{5})));
  // Both hold the same 64 bits, so a comparison by cast alone would call them equal.
  EXPECT_FALSE(json_equal(Json(std::int64_t{-1}), Json(std::uint64_t{18446744073709551615ull})));
}

}  // namespace
}  // namespace vp::storage
