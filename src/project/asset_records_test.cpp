/*
 * Pins the exact JSON text of asset records and tables, the shapes the readers accept, and the
 * wording and column of their errors. A full sample record drives the writer tests, and a minimal
 * text drives most reader tests. The compact writer is compared with the generic one so that the
 * two cannot drift apart. Two tables of bad inputs are run both as text and as parsed values,
 * because only the text reader knows positions.
 */
#include "project/asset_records.hpp"

#include <gtest/gtest.h>

#include "base/json_kit.hpp"

namespace vp::project {
namespace {

// Covers the awkward values in one record: a title outside ASCII, quotes that need escaping, an
// empty object inside meta, a kind other than the default, and a note left unset.
AssetMetadata sample_record() {
  AssetMetadata a;
  a.id = "0195f3a2-0000-7000-8000-0000000000aa";
  a.asset_type = "text";
  a.source = "internal";
  a.path = "nodes/x.json";
  a.title = "第一章";
  a.is_trashed = false;
  a.kind = AssetSourceKind::Composite;
  a.created_at = "2025-03-01T12:00:00+00:00";
  a.updated_at = "2025-03-01T12:00:00.5+00:00";
  a.meta = Json::parse(R"({"w":1.5,"tags":["a"],"empty":{}})");
  a.todos = std::vector<AssetTodoItem>{{"t1", "check \"names\"", true}};
  return a;
}

TEST(AssetMetadataWriter, PrettyFormIsTheRecordFile) {
  // The unset note still appears as null, the empty object stays on one line, and the text ends
  // without a line break. Any difference here changes the stored files.
  EXPECT_EQ(asset_metadata_to_pretty_json(sample_record()),
            R"({
  "id": "0195f3a2-0000-7000-8000-0000000000aa",
  "asset_type": "text",
  "source": "internal",
  "path": "nodes/x.json",
  "title": "第一章",
  "is_trashed": false,
  "kind": "composite",
  "created_at": "2025-03-01T12:00:00+00:00",
  "updated_at": "2025-03-01T12:00:00.5+00:00",
  "meta": {
    "w": 1.5,
    "tags": [
      "a"
    ],
    "empty": {}
  },
  "note": null,
  "todos": [
    {
      "id": "t1",
      "text": "check \"names\"",
      "done": true
    }
  ]
})");
}

TEST(AssetMetadataWriter, CompactFormMatchesTheValueWriter) {
  const std::string expected =
      R"({"id":"0195f3a2-0000-7000-8000-0000000000aa","asset_type":"text","source":"internal",)"
      R"("path":"nodes/x.json","title":"第一章","is_trashed":false,"kind":"composite",)"
      R"("created_at":"2025-03-01T12:00:00+00:00","updated_at":"2025-03-01T12:00:00.5+00:00",)"
      R"("meta":{"w":1.5,"tags":["a"],"empty":{}},"note":null,)"
      R"("todos":[{"id":"t1","text":"check \"names\"","done":true}]})";
  // The text already in the string must survive, which shows that the writer appends and does not
  // start afresh.
  std::string out = "prefix:";
  asset_metadata_to_json(sample_record(), out);
  EXPECT_EQ(out, "prefix:" + expected);

  // The hand-written reply form and the declared record agree for every shape.
  AssetMetadata bare = sample_record();
  bare.is_trashed.reset();
  bare.meta.reset();
  bare.todos.reset();
  bare.note = Json::parse(R"([1,"two",null,2.0])");
  for (const AssetMetadata& r : {sample_record(), bare}) {
    EXPECT_EQ(asset_metadata_to_json(r), json::to_compact(json::to_json(r)));
  }
}

TEST(AssetMetadataWriter, FragmentWriters) {
  std::string out;
  serialize_asset_todos(std::nullopt, out);
  EXPECT_EQ(out, R"("todos":null)");
  out.clear();
  serialize_asset_todos(std::vector<AssetTodoItem>{}, out);
  EXPECT_EQ(out, R"("todos":[])");
  out.clear();
  serialize_asset_kind(AssetSourceKind::Blob, out);
  EXPECT_EQ(out, R"("kind":"blob")");
}

const char* kMinimal =
    R"({"id":"a","asset_type":"image","source":"s","path":"p","title":"t","kind":"blob",)"
    R"("created_at":"c","updated_at":"u"})";

TEST(AssetMetadataReader, NotSetIsKeptApartFromFalseAndEmpty) {
  auto bare = parse_asset_metadata(kMinimal);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->is_trashed.has_value());
  EXPECT_FALSE(bare->meta.has_value());
  EXPECT_FALSE(bare->todos.has_value());
  EXPECT_EQ(
      asset_metadata_to_json(*bare),
      R"({"id":"a","asset_type":"image","source":"s","path":"p","title":"t",)"
      R"("is_trashed":null,"kind":"blob","created_at":"c","updated_at":"u","meta":null,"note":null})");

  auto with_nulls = parse_asset_metadata(
      R"({"id":"a","asset_type":"image","source":"s","path":"p","title":"t","kind":{"composite":null},)"
      R"("created_at":"c","updated_at":"u","is_trashed":null,"meta":null,"note":null,"todos":[],"own":1})");
  ASSERT_TRUE(with_nulls) << with_nulls.error();
  EXPECT_EQ(with_nulls->kind, AssetSourceKind::Composite);
  EXPECT_FALSE(with_nulls->is_trashed.has_value());
  ASSERT_TRUE(with_nulls->todos.has_value());
  EXPECT_TRUE(with_nulls->todos->empty());
  std::string back = asset_metadata_to_pretty_json(*with_nulls);
  EXPECT_TRUE(back.ends_with("\"todos\": []\n}")) << back;
  // The unknown key was dropped on reading, so writing the record back does not keep it.
  EXPECT_EQ(back.find("own"), std::string::npos);
}

TEST(AssetMetadataReader, MetaKeepsStructureAndNumbersComeBackFromTheirValue) {
  auto r = parse_asset_metadata(
      R"({"id":"a","asset_type":"t","source":"s","path":"p","title":"t","kind":"blob","created_at":"c",)"
      R"("updated_at":"u","meta":{"z":1.50,"a":[true,{"y":-3,"b":2}]},"note":"plain"})");
  ASSERT_TRUE(r) << r.error();
  // Cuts the text at "meta" to compare only the tail. The keys keep their given order, z before a,
  // while 1.50 returns as 1.5 because the number is kept by value and not by spelling.
  EXPECT_EQ(asset_metadata_to_json(*r).substr(asset_metadata_to_json(*r).find("\"meta\"")),
            R"("meta":{"z":1.5,"a":[true,{"y":-3,"b":2}]},"note":"plain"})");
}

TEST(AssetMetadataReader, PositionalForm) {
  auto eleven = parse_asset_metadata(R"(["a","t","s","p","T",true,"blob","c","u",null,null])");
  ASSERT_TRUE(eleven) << eleven.error();
  EXPECT_EQ(eleven->is_trashed, true);
  EXPECT_FALSE(eleven->todos.has_value());

  auto twelve =
      parse_asset_metadata(R"(["a","t","s","p","T",null,"blob","c","u",{"k":1},null,[["t","x"]]])");
  ASSERT_TRUE(twelve) << twelve.error();
  ASSERT_TRUE(twelve->todos.has_value());
  EXPECT_EQ(*twelve->todos, (std::vector<AssetTodoItem>{{"t", "x", false}}));
}

TEST(AssetTodoItem, MissingDoneReadsAsNotDone) {
  // Object and array forms may be mixed in one list: the first item lacks done and gets false, the
  // second gives it as its third value.
  auto todos = asset_todos_from_value(Json::parse(R"([{"id":"1","text":"x"},["2","y",true]])"));
  ASSERT_TRUE(todos) << todos.error();
  EXPECT_EQ(*todos, (std::vector<AssetTodoItem>{{"1", "x", false}, {"2", "y", true}}));
  std::string out;
  serialize_asset_todos(*todos, out);
  EXPECT_EQ(out,
            R"("todos":[{"id":"1","text":"x","done":false},{"id":"2","text":"y","done":true}])");
}

// One bad input with the message expected from each of the two routes; they usually differ only by
// the position at the end.
struct RecordReaderCase {
  const char* label;
  const char* input;
  const char* text_error;
  const char* value_error;  // "" when the parsed value reads fine
};

// Most inputs lack several fields, yet a wrong value is reported as soon as it is met; missing
// fields are reported only once the object ends, first in declared order. Columns count from 1: in
// {"kind":5} the 5 is at column 9, while for a list or map the column is the one before its
// bracket, so {"kind":[]} gives 8. The repeated title differs between routes: the text reader
// stops at the closing quote of the second key, column 20, but parsed values hold the key once, so
// the missing id is reported instead.
const RecordReaderCase kRecordCases[] = {
    {"no id and no title",
     R"({"asset_type":"t","source":"s","path":"p","kind":"blob","created_at":"c","updated_at":"u"})",
     "missing field `id` at line 1 column 90", "missing field `id`"},
    {"no kind",
     R"({"id":"a","asset_type":"t","source":"s","path":"p","title":"t","created_at":"c","updated_at":"u"})",
     "missing field `kind` at line 1 column 97", "missing field `kind`"},
    {"kind spelled Blob", R"({"kind":"Blob"})",
     "unknown variant `Blob`, expected `blob` or `composite` at line 1 column 14",
     "unknown variant `Blob`, expected `blob` or `composite`"},
    // A kind of the wrong JSON type reads the same from text as from a value.
    {"kind a number", R"({"kind":5})",
     "invalid type: integer `5`, expected string or map at line 1 column 9",
     "invalid type: integer `5`, expected string or map"},
    {"kind true", R"({"kind":true})",
     "invalid type: boolean `true`, expected string or map at line 1 column 12",
     "invalid type: boolean `true`, expected string or map"},
    {"kind null", R"({"kind":null})",
     "invalid type: null, expected string or map at line 1 column 12",
     "invalid type: null, expected string or map"},
    {"kind a list", R"({"kind":[]})",
     "invalid type: sequence, expected string or map at line 1 column 8",
     "invalid type: sequence, expected string or map"},
    {"kind an empty map", R"({"kind":{}})",
     "invalid value: map, expected map with a single key at line 1 column 10",
     "invalid value: map, expected map with a single key"},
    {"kind a map of two", R"({"kind":{"blob":null,"composite":null}})",
     "invalid value: map, expected map with a single key at line 1 column 38",
     "invalid value: map, expected map with a single key"},
    {"kind naming a value", R"({"kind":{"blob":1}})",
     "invalid type: integer `1`, expected unit variant at line 1 column 17",
     "invalid type: integer `1`, expected unit variant"},
    {"kind a number in the positional form", R"(["a","t","s","p","T",null,5,"c","u",null,null])",
     "invalid type: integer `5`, expected string or map at line 1 column 27",
     "invalid type: integer `5`, expected string or map"},
    {"repeated title", R"({"title":"a","title":"b"})",
     "duplicate field `title` at line 1 column 20", "missing field `id`"},
    {"title null", R"({"title":null})", "invalid type: null, expected a string at line 1 column 13",
     "invalid type: null, expected a string"},
    {"is_trashed a string", R"({"is_trashed":"yes"})",
     "invalid type: string \"yes\", expected a boolean at line 1 column 19",
     "invalid type: string \"yes\", expected a boolean"},
    {"todos a map", R"({"todos":{}})", "invalid type: map, expected a sequence at line 1 column 9",
     "invalid type: map, expected a sequence"},
    {"todo without text", R"({"todos":[{"id":"1"}]})", "missing field `text` at line 1 column 20",
     "missing field `text`"},
    {"short todo array", R"({"todos":[["1"]]})",
     "invalid length 1, expected struct AssetTodoItem with 3 elements at line 1 column 15",
     "invalid length 1, expected struct AssetTodoItem with 3 elements"},
    {"todo neither object nor array", R"({"todos":[7]})",
     "invalid type: integer `7`, expected struct AssetTodoItem at line 1 column 11",
     "invalid type: integer `7`, expected struct AssetTodoItem"},
    {"ten values", R"(["a","t","s","p","T",null,"blob","c","u",null])",
     "invalid length 10, expected struct AssetMetadata with 12 elements at line 1 column 46",
     "invalid length 10, expected struct AssetMetadata with 12 elements"},
    {"thirteen values", R"(["a","t","s","p","T",null,"blob","c","u",null,null,null,1])",
     "trailing characters at line 1 column 57",
     "invalid length 13, expected fewer elements in array"},
    {"neither object nor array", "true",
     "invalid type: boolean `true`, expected struct AssetMetadata at line 1 column 4",
     "invalid type: boolean `true`, expected struct AssetMetadata"},
};

TEST(AssetMetadataReader, ErrorTexts) {
  for (const RecordReaderCase& c : kRecordCases) {
    SCOPED_TRACE(c.label);
    auto from_text = parse_asset_metadata(c.input);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error(), c.text_error);
    // The generic parser must accept each input, since these are errors of the record's shape and
    // not of JSON syntax.
    auto value = json::parse(c.input);
    ASSERT_TRUE(value) << value.error();
    auto from_value = asset_metadata_from_value(*value);
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error(), c.value_error);
  }
}

TEST(AssetMetadataReader, TrailingValueAndNestingLimit) {
  // The first record is complete and valid; the fault lies only in what follows it.
  auto twice = parse_asset_metadata(std::string(kMinimal) + " {}");
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().starts_with("trailing characters")) << twice.error();

  // The record is the first level, so "meta" may nest 126 more levels.
  auto nested = [](int levels) {
    std::string meta(levels, '[');
    meta += std::string(levels, ']');
    std::string text(kMinimal);
    // Inserting at size() - 1 puts meta just before the closing brace, so the text remains one
    // well-formed object.
    text.insert(text.size() - 1, ",\"meta\":" + meta);
    return text;
  };
  EXPECT_TRUE(parse_asset_metadata(nested(126)));
  // One bracket more makes 128 levels with the record itself, which is refused.
  auto deep = parse_asset_metadata(nested(127));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().starts_with("recursion limit exceeded")) << deep.error();
}

// In the last case the column is 112, the closing brace of the inner record rather than the end of
// the table: a record is checked for missing fields as soon as it closes. With two elements the
// text reader stops at the start of the second, column 5, while the value reader names the whole
// count, 2.
const RecordReaderCase kTableCases[] = {
    {"empty object", "{}", "missing field `assets` at line 1 column 2", "missing field `assets`"},
    {"empty array", "[]",
     "invalid length 0, expected struct ProjectAssets with 1 element at line 1 column 2",
     "invalid length 0, expected struct ProjectAssets with 1 element"},
    {"two elements", R"([{},{}])", "trailing characters at line 1 column 5",
     "invalid length 2, expected fewer elements in array"},
    {"a string", R"("x")",
     "invalid type: string \"x\", expected struct ProjectAssets at line 1 column 3",
     "invalid type: string \"x\", expected struct ProjectAssets"},
    {"assets a list", R"({"assets":[]})",
     "invalid type: sequence, expected a map at line 1 column 10",
     "invalid type: sequence, expected a map"},
    {"one record without kind",
     R"({"assets":{"a":{"id":"a","asset_type":"t","source":"s","path":"p","title":"t","created_at":"c","updated_at":"u"}}})",
     "missing field `kind` at line 1 column 112", "missing field `kind`"},
};

TEST(ProjectAssetsReader, ErrorTexts) {
  for (const RecordReaderCase& c : kTableCases) {
    SCOPED_TRACE(c.label);
    auto from_text = parse_project_assets(c.input);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error(), c.text_error);
    auto value = json::parse(c.input);
    ASSERT_TRUE(value) << value.error();
    auto from_value = project_assets_from_value(*value);
    ASSERT_FALSE(from_value);
    EXPECT_EQ(from_value.error(), c.value_error);
  }
  // Tested apart from the cases above, as text only, because a parsed value no longer shows that a
  // key was repeated.
  auto twice = parse_project_assets(R"({"assets":{},"assets":{}})");
  ASSERT_FALSE(twice);
  EXPECT_TRUE(twice.error().starts_with("duplicate field `assets`")) << twice.error();
}

TEST(ProjectAssetsReader, KeysAreTakenAsGivenAndRepeatsReplace) {
  std::string rec(kMinimal);
  // Three entries under two keys: the repeated k2 is no error inside the map, unlike a repeated
  // field of a record, and leaves one entry. The unknown "other" is skipped.
  auto table = parse_project_assets(R"({"other":0,"assets":{"k":)" + rec + R"(,"k2":)" + rec +
                                    R"(,"k2":)" + rec + "}}");
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->assets.size(), 2u);
  EXPECT_EQ(table->assets.at("k").id, "a");  // key and id differ without complaint

  auto empty = parse_project_assets(R"({"assets":{}})");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->assets.empty());
  EXPECT_EQ(project_assets_to_json(*empty), R"({"assets":{}})");
  EXPECT_EQ(project_assets_to_pretty_json(*empty), "{\n  \"assets\": {}\n}");

  // The table may be positional too: an array whose single element is the assets map.
  auto positional = parse_project_assets(R"([{"k":)" + rec + "}]");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->assets.size(), 1u);
}

TEST(ProjectAssetsWriter, BothFormsReadBack) {
  ProjectAssets table;
  table.assets["x"] = sample_record();
  AssetMetadata other = sample_record();
  other.id = "y";
  other.todos.reset();
  table.assets["y"] = other;
  for (const std::string& text :
       {project_assets_to_json(table), project_assets_to_pretty_json(table)}) {
    auto back = parse_project_assets(text);
    ASSERT_TRUE(back) << back.error();
    // Compares every field through the defaulted operator==, so a value lost by either writer or
    // by the reader shows up here.
    EXPECT_EQ(*back, table);
  }
  // The hand-written table must match the generic compact text as well, not merely read back to
  // equal values.
  EXPECT_EQ(project_assets_to_json(table), json::to_compact(json::to_json(table)));
}

}  // namespace
}  // namespace vp::project
