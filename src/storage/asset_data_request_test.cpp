/*
 * Runs JSON texts through the parser and the request codec, as one table of accepted forms and one
 * of refusals. Both go through the same helper, so the request record, the tagged type and the
 * field types are tested together.
 */
#include "storage/asset_data_request.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/json_reader.hpp"
#include "base/json_record.hpp"

namespace vp::storage {
namespace {

Result<GetAssetDataRequest> read(const char* text) {
  auto value = json::parse(text);
  // A text that does not parse is a mistake in the table, not a refusal under test, so it is
  // reported here.
  EXPECT_TRUE(value) << text;
  return json::from_value<GetAssetDataRequest>(*value);
}

TEST(GetAssetDataRequestReader, AcceptedForms) {
  using P = AssetRequestType::Partial;
  struct Case {
    const char* text;
    AssetRequestType want;
  };
  // The rows cover object and array forms, `params` ahead of `type`, and unknown keys ("x", "z")
  // being skipped. The large numbers are the top of each field's range, 2^64 - 1 for offset and
  // 2^32 - 1 for length, and must arrive unrounded.
  const Case cases[] = {
      {R"({"asset_id":"a","request_type":{"type":"Full"}})", {AssetRequestType::Full{}}},
      {R"({"asset_id":"a","request_type":{"type":"Full","params":null},"x":1})",
       {AssetRequestType::Full{}}},
      {R"(["a",{"type":"Preview"}])", {AssetRequestType::Preview{}}},
      {R"({"asset_id":"a","request_type":{"params":"in/x.png","type":"SubPath"}})",
       {AssetRequestType::SubPath{"in/x.png"}}},
      {R"({"asset_id":"a","request_type":{"type":"Partial","params":{"length":4294967295,"offset":18446744073709551615,"z":0}}})",
       {P{18446744073709551615ull, 4294967295u}}},
      {R"({"asset_id":"a","request_type":["Partial",{"offset":1,"length":2}]})", {P{1, 2}}},
  };
  for (const Case& c : cases) {
    auto got = read(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(got->asset_id, "a");
    EXPECT_EQ(got->request_type, c.want) << c.text;
  }
}

TEST(GetAssetDataRequestReader, Refusals) {
  struct Case {
    const char* text;
    const char* error_part;
  };
  // 4294967296 is 2^32, one more than length can hold. 1.0 is refused although it is whole,
  // because the fields want integers. ["a", …, 3] has one element too many for the request's two
  // fields.
  const Case cases[] = {
      {R"({"request_type":{"type":"Full"}})", "missing field `asset_id`"},
      {R"({"asset_id":"a"})", "missing field `request_type`"},
      {R"({"asset_id":"a","request_type":{}})", "missing field `type`"},
      {R"({"asset_id":"a","request_type":{"type":"full"}})", "unknown variant `full`"},
      {R"({"asset_id":"a","request_type":{"type":"Full","params":{}}})",
       "unit variant AssetRequestType::Full"},
      {R"({"asset_id":"a","request_type":{"type":"SubPath"}})", "missing field `params`"},
      {R"({"asset_id":"a","request_type":{"type":"Partial","params":{"offset":0}}})",
       "missing field `length`"},
      {R"({"asset_id":"a","request_type":{"type":"Partial","params":{"offset":0,"length":4294967296}}})",
       "4294967296"},
      {R"({"asset_id":"a","request_type":{"type":"Partial","params":{"offset":-1,"length":1}}})",
       "-1"},
      {R"({"asset_id":"a","request_type":{"type":"Partial","params":{"offset":1.0,"length":1}}})",
       "floating point"},
      {R"({"asset_id":"a","request_type":{"type":"Partial","params":[0,1]}})",
       "struct variant AssetRequestType::Partial"},
      {R"(["a",{"type":"Full"},3])", "invalid length"},
      {R"({"asset_id":"a","request_type":"Full"})", "adjacently tagged enum AssetRequestType"},
  };
  for (const Case& c : cases) {
    auto got = read(c.text);
    ASSERT_FALSE(got) << c.text;
    // Only a telling part of the message is compared, so the wording around it can change without
    // touching the table.
    EXPECT_NE(got.error().find(c.error_part), std::string::npos) << c.text << ": " << got.error();
  }
}

}  // namespace
}  // namespace vp::storage
