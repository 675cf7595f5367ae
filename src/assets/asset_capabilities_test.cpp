/*
 * Fixes the contents and order of the asset type table, its JSON form, the exactness of lookups by
 * name and the texts of the refusals. The expected values are written out here instead of being
 * taken from the table, so a change to a row has to be made in both places. The last test covers
 * the path rule, which works on text alone. Tables of cases drive most of this, with a trace
 * naming the row where the values alone would not.
 */
#include "assets/asset_capabilities.hpp"

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::assets {
namespace {

using project::AssetSourceKind;

TEST(AssetCapabilityCatalog, EightRowsInTheirOrder) {
  struct Expected {
    const char* type;
    AssetSourceKind kind;
    bool show;
    bool ops;  // all three path operations, or none
  };
  const Expected expected[] = {
      {"image", AssetSourceKind::Blob, true, true},
      {"video", AssetSourceKind::Blob, true, true},
      {"pdf", AssetSourceKind::Blob, true, true},
      {"toc", AssetSourceKind::Composite, false, false},
      {"section", AssetSourceKind::Composite, false, false},
      {"hierarchy", AssetSourceKind::Composite, false, false},
      {"text", AssetSourceKind::Composite, false, false},
      {"cjk", AssetSourceKind::Composite, false, false},
  };
  const std::vector<AssetCapability> rows = build_asset_capability_catalog();
  // Has to stop the test on a mismatch, because the loop runs over the actual rows and uses the
  // same index on the expected ones.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].type);
    EXPECT_EQ(rows[i].asset_type, expected[i].type);
    EXPECT_EQ(rows[i].kind, expected[i].kind);
    EXPECT_EQ(rows[i].show_in_manager_by_default, expected[i].show);
    // One flag stands for all three operations, since no row allows just some of them.
    const bool on = expected[i].ops;
    EXPECT_EQ(rows[i].path_ops, (AssetPathOps{on, on, on}));
  }
}

// Spoils the first list in two ways, by turning off an operation and by dropping the last row.
// Neither may show in a second list or in a lookup, which would happen if callers shared storage
// with the table.
TEST(AssetCapabilityCatalog, EveryCallBuildsANewList) {
  std::vector<AssetCapability> first = build_asset_capability_catalog();
  first[0].path_ops.reconnect = false;
  first.pop_back();
  const std::vector<AssetCapability> second = build_asset_capability_catalog();
  ASSERT_EQ(second.size(), 8u);
  EXPECT_TRUE(second[0].path_ops.reconnect);
  EXPECT_EQ(find_asset_capability("image")->path_ops.reconnect, true);
}

// Compares text, not parsed values, so the order of rows and keys and the camelCase spelling all
// count.
TEST(AssetCapabilityCatalog, JsonFormKeepsRowAndKeyOrder) {
  // Ends with two closing braces, one for "pathOps" and one for the row around it; the blob form
  // below does the same.
  const std::string composite_ops =
      R"("pathOps":{"reconnect":false,"importToResources":false,"exportFromResources":false}})";
  auto composite = [&](const char* type) {
    return std::string(R"({"assetType":")") + type +
           R"(","kind":"composite","showInManagerByDefault":false,)" + composite_ops;
  };
  auto blob = [](const char* type) {
    return std::string(R"({"assetType":")") + type +
           R"(","kind":"blob","showInManagerByDefault":true,)"
           R"("pathOps":{"reconnect":true,"importToResources":true,"exportFromResources":true}})";
  };
  const std::string expected = R"({"types":[)" + blob("image") + "," + blob("video") + "," +
                               blob("pdf") + "," + composite("toc") + "," + composite("section") +
                               "," + composite("hierarchy") + "," + composite("text") + "," +
                               composite("cjk") + "]}";
  // Twice: the reply is the same on every call.
  EXPECT_EQ(json::to_compact(asset_capability_catalog_json()), expected);
  EXPECT_EQ(json::to_compact(asset_capability_catalog_json()), expected);
}

// Near misses in case, spaces and length must find nothing, as must an empty name.
TEST(AssetCapabilityLookup, TypesMatchExactly) {
  struct Case {
    std::string type;
    std::optional<AssetSourceKind> kind;
  };
  // The last entry is given its length so that the zero byte stays part of the name. Its six
  // characters differ from the five of "image", which a comparison that ended at the zero would
  // miss.
  const Case cases[] = {
      {"image", AssetSourceKind::Blob},
      {"video", AssetSourceKind::Blob},
      {"pdf", AssetSourceKind::Blob},
      {"toc", AssetSourceKind::Composite},
      {"section", AssetSourceKind::Composite},
      {"hierarchy", AssetSourceKind::Composite},
      {"text", AssetSourceKind::Composite},
      {"cjk", AssetSourceKind::Composite},
      {"Image", std::nullopt},
      {" image", std::nullopt},
      {"image ", std::nullopt},
      {"images", std::nullopt},
      {"imag", std::nullopt},
      {"audio", std::nullopt},
      {"", std::nullopt},
      {std::string("image\0", 6), std::nullopt},
  };
  for (const Case& c : cases) {
    // The quotes make a leading or trailing space visible in a failure message.
    SCOPED_TRACE("type '" + c.type + "'");
    // Both lookups run on the same name, so they cannot come to disagree on which types exist.
    const auto row = find_asset_capability(c.type);
    const auto kind = require_known_asset_type(c.type);
    if (c.kind) {
      ASSERT_TRUE(row);
      EXPECT_EQ(row->asset_type, c.type);
      EXPECT_EQ(row->kind, *c.kind);
      ASSERT_TRUE(kind) << kind.error();
      EXPECT_EQ(*kind, *c.kind);
    } else {
      EXPECT_FALSE(row);
      ASSERT_FALSE(kind);
      // The name is repeated in the message unchanged, so the empty type leaves nothing after the
      // colon.
      EXPECT_EQ(kind.error(), "Unknown asset type (not in capability catalog): " + c.type);
    }
  }
}

TEST(AssetPathOpCheck, AllowedAndRefusedOperations) {
  struct Case {
    const char* type;
    const char* op;
    const char* error;  // nullptr: allowed
  };
  // Covers three kinds of refusal: a known operation on a type that allows none, a name that is
  // not an operation, and a type without a row. "exportFromResources" is the key used in the JSON
  // form and is not accepted as an operation name. For "audio" the message names the type even
  // when the operation is unknown too.
  const Case cases[] = {
      {"image", "reconnect", nullptr},
      {"image", "import_to_resources", nullptr},
      {"image", "export_from_resources", nullptr},
      {"video", "reconnect", nullptr},
      {"pdf", "export_from_resources", nullptr},
      {"pdf", "exportFromResources",
       "Path operation 'exportFromResources' is not allowed for asset type 'pdf'"},
      {"image", "delete", "Path operation 'delete' is not allowed for asset type 'image'"},
      {"image", "", "Path operation '' is not allowed for asset type 'image'"},
      {"image", "Reconnect", "Path operation 'Reconnect' is not allowed for asset type 'image'"},
      {"text", "reconnect", "Path operation 'reconnect' is not allowed for asset type 'text'"},
      {"toc", "import_to_resources",
       "Path operation 'import_to_resources' is not allowed for asset type 'toc'"},
      {"cjk", "export_from_resources",
       "Path operation 'export_from_resources' is not allowed for asset type 'cjk'"},
      {"audio", "reconnect", "Unknown asset type for path ops: audio"},
      {"audio", "delete", "Unknown asset type for path ops: audio"},
      {"Image", "reconnect", "Unknown asset type for path ops: Image"},
      {"", "reconnect", "Unknown asset type for path ops: "},
  };
  for (const Case& c : cases) {
    // Type and operation together identify the row, as neither is unique in the table.
    SCOPED_TRACE(std::string(c.type) + " / " + c.op);
    const Status result = check_asset_path_op(c.type, c.op);
    if (c.error == nullptr) {
      EXPECT_TRUE(result) << result.error();
    } else {
      // The error may be read only after the call is known to have failed.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(ResourcesRelativePath, PrefixRule) {
  struct Case {
    const char* path;
    bool inside;
  };
  // Either slash may follow the folder name, and the bare name counts too. A leading slash, dot or
  // space, another case, or a longer first word such as "resourcesX" puts the path outside.
  const Case cases[] = {
      {"resources", true},
      {"resources/", true},
      {"resources/a.png", true},
      {"resources\\sub\\a.png", true},
      {"resources\\", true},
      {"resources/../../etc/passwd", true},  // a text rule, not a containment check
      {"resource", false},
      {"Resources/a.png", false},
      {"resourcesX/a.png", false},
      {"resources.png", false},
      {"./resources/a.png", false},
      {"/resources/a.png", false},
      {"\\resources\\a.png", false},
      {" resources/a.png", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // The path is printed in quotes so that the empty entry and the one with a leading space can
    // be told apart.
    EXPECT_EQ(is_resources_relative_path(c.path), c.inside) << "'" << c.path << "'";
  }
}

}  // namespace
}  // namespace vp::assets
