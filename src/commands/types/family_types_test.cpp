/*
 * Tests the command boundary from two sides: as rendered text and as real JSON. The text tests
 * render the whole TypeScript file and look up lines in it, either through member_line for each
 * command of the two subsystems or as fixed substrings. The JSON test fills one TypeCollection
 * with the reply descriptions, serializes sample records with the core's own writers, and lets
 * expect_keys walk each value beside its description. That walk resolves references through the
 * same collection, so the replies have to be collected before it starts.
 */
#include "commands/types/family_types.hpp"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "assets/asset_capabilities.hpp"
#include "base/json.hpp"
#include "base/json_reader.hpp"
#include "commands/dispatcher/command_table.hpp"
#include "commands/types/typescript.hpp"
#include "project/asset_records.hpp"
#include "project/project_bind.hpp"
#include "project/project_metadata.hpp"
#include "storage/asset_removal.hpp"
#include "storage/reply_records.hpp"

namespace vp::commands::types {
namespace {

bool in_families(const CommandSpec& row) {
  return row.subsystem == kProjectCommandsSubsystem || row.subsystem == kAssetCommandsSubsystem;
}

// The line of `block` (an interface of the rendered file) for `name`.
std::string member_line(const std::string& file, std::string_view block, std::string_view name) {
  // The brace after the block name keeps a longer interface name with the same beginning from
  // matching. If the block is absent, the search below starts at npos, finds nothing, and the
  // caller gets an empty string.
  const std::size_t start = file.find(fmt::format("export interface {} {{", block));
  EXPECT_NE(start, std::string::npos) << block;
  // The newline, indent and colon pin the whole key, so cmd_search_project does not match the line
  // of cmd_search_project_summary.
  const std::size_t at = file.find(fmt::format("\n  {}: ", name), start);
  if (at == std::string::npos) return {};
  // Drops the leading newline and stops before the next one: with at = 10 and the next newline at
  // 40, this takes 29 characters, 11 to 39.
  return file.substr(at + 1, file.find('\n', at + 1) - at - 1);
}

TEST(FamilyTypes, EveryCommandOfTheFamiliesHasItsReplyAndTypedArguments) {
  const std::string file = command_types_file();
  std::size_t rows = 0;
  for (const CommandSpec& row : command_table()) {
    if (!in_families(row)) continue;
    ++rows;
    SCOPED_TRACE(std::string(row.name));
    const std::string reply = member_line(file, "CommandReplies", row.name);
    EXPECT_FALSE(reply.empty());
    // The renderer writes "unknown" for a reference that is not registered, and for a named
    // argument without a description, so finding the word means a description is lacking.
    EXPECT_EQ(reply.find("unknown"), std::string::npos) << reply;
    const std::string args = member_line(file, "CommandArguments", row.name);
    EXPECT_EQ(args.find("unknown"), std::string::npos) << args;
  }
  // The fixed count keeps the loop from passing on an empty selection; adding or removing a
  // command in either subsystem means changing it.
  EXPECT_EQ(rows, 50u);
}

TEST(FamilyTypes, RenderedForms) {
  const std::string file = command_types_file();
  // These match to the exact space and newline. A command can appear twice because its reply and
  // its argument object are rendered in separate interfaces.
  for (const char* expected : {
           "  cmd_load_bind: ProjectBind;\n",
           "  cmd_list_binds: BindSummary[];\n",
           "  cmd_find_bind_containing_node: BindSummary | null;\n",
           "  cmd_empty_trash: TrashReport;\n",
           "  cmd_save_node_content: boolean | null;\n",
           "  cmd_close_project: null;\n",
           "  cmd_search_project: SearchResult[];\n",
           "  cmd_search_project_summary: SearchSummary;\n",
           "  cmd_search_project_summary: { query: string; detailed: string[]; counted: string[]; "
           "ticket?: string | null; };\n",
           "  cmd_save_bind: { bind: ProjectBind; };\n",
           "  cmd_save_assets: { assets: Record<string, AssetMetadata>; };\n",
           "  cmd_get_asset_data: { request: GetAssetDataRequest; };\n",
           "  cmd_save_ui_state: { data: JsonValue; };\n",
           "  nodes: Record<string, VirtualNode>;\n",
           "  todos?: AssetTodoItem[];\n",
           "  is_trashed: boolean | null;\n",
           "  | { type: \"Full\" }\n",
           "  | { type: \"Partial\"; params: AssetDataRange }\n",
           "export type AssetSourceKind =\n  | \"blob\"\n  | \"composite\";\n",
       }) {
    EXPECT_NE(file.find(expected), std::string::npos) << expected;
  }
}

// The keys of a real reply against the record's description, recursively.
void expect_keys(const TypeCollection& types, const TypeDesc& desc, const Json& value,
                 const std::string& where) {
  // Traces nest with the recursion, so a failure deep inside a reply prints the path that led to
  // it.
  SCOPED_TRACE(where);
  TypeDesc type = desc;
  if (type.kind == TypeDesc::Kind::nullable) {
    // Null satisfies a nullable whatever its inner type is, and leaves no keys to compare.
    if (value.is_null()) return;
    type = type.bindings.at(0);
  }
  // Only references lead to named types with keys; for primitives and unit the value itself is not
  // examined.
  if (type.kind != TypeDesc::Kind::reference) return;
  const NamedType* named = types.find(TypeCollection::key_of(type));
  // A fatal assertion leaves only this call; the callers up the recursion carry on with their
  // remaining items.
  ASSERT_NE(named, nullptr) << type.path;
  switch (named->definition.kind) {
    case Definition::Kind::list:
      ASSERT_TRUE(value.is_array()) << value.dump();
      // The element type comes from the reference's own binding. An empty array passes without its
      // element description being visited, so samples need at least one item.
      for (const Json& item : value) expect_keys(types, type.bindings.at(0), item, where + "[]");
      return;
    case Definition::Kind::map:
      ASSERT_TRUE(value.is_object()) << value.dump();
      // Binding 0 is the key type and binding 1 the value type; the map's keys are data, so they
      // only extend the trace.
      for (const auto& [k, item] : value.items())
        expect_keys(types, type.bindings.at(1), item, where + "." + k);
      return;
    case Definition::Kind::enumeration:
      // Only the lowercase form is compared with the value; the other forms are accepted as they
      // are.
      if (named->definition.form == EnumForm::lowercase) {
        std::set<std::string> names;
        for (const auto& v : named->definition.variants) {
          std::string lower = v.name;
          for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          names.insert(lower);
        }
        // The string test comes first because get<std::string> throws on a value of another type.
        EXPECT_TRUE(value.is_string() && names.contains(value.get<std::string>())) << value.dump();
      }
      return;
    case Definition::Kind::primitive:
      return;
    case Definition::Kind::record:
      break;
  }
  ASSERT_TRUE(value.is_object()) << value.dump();
  std::vector<std::string> keys;
  for (const auto& [k, v] : value.items()) keys.push_back(k);
  std::vector<std::string> declared;
  for (const auto& field : named->definition.fields) {
    // An absent optional key is dropped from the expectation, while an absent required one stays
    // and fails the comparison. With fields a, b (optional) and c, the value {a, c} gives declared
    // = a, c and passes.
    if (field.optional && !value.contains(field.name)) continue;
    declared.push_back(field.name);
  }
  // Comparing vectors checks the order as well as the names, and catches keys the description does
  // not know.
  ASSERT_EQ(keys, declared) << named->name;
  for (const auto& field : named->definition.fields) {
    // An optional field may still be absent here, and indexing a const value by a missing key is
    // not allowed.
    if (value.contains(field.name))
      expect_keys(types, field.type, value[field.name], where + "." + field.name);
  }
}

Json parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << value.error();
  // After a parse failure the test goes on with a null value instead of reading a result that is
  // not there.
  return value ? *value : Json();
}

TEST(FamilyTypes, RealRepliesHaveExactlyTheDeclaredKeys) {
  TypeCollection types;
  const auto replies = collect_family_replies(types);
  auto reply_of = [&](std::string_view name) {
    for (const auto& r : replies) {
      if (r.name == name) return r.result;
    }
    // The unit type returned after this failure makes expect_keys return at once, so a missing
    // command is reported without follow-up errors.
    ADD_FAILURE() << name;
    return TypeDesc::unit();
  };

  project::ProjectBind bind = project::make_main_bind("b1");
  // n1 has its optional members set and n2 has them empty, so both shapes of a node are walked.
  bind.nodes["n1"] = {.id = "n1", .asset_id = "a1", .link_type = "primary", .export_state = "wip"};
  bind.nodes["n2"] = {
      .id = "n2", .asset_id = std::nullopt, .link_type = "primary", .export_state = std::nullopt};
  bind.edges.push_back({.parent = "root", .child = "n1", .rank = "m"});
  bind.primary_asset_ids = {"a1"};
  expect_keys(types, reply_of("cmd_load_bind"), parsed(project::project_bind_to_json(bind)),
              "bind");
  expect_keys(types, reply_of("cmd_list_binds"),
              parsed(project::bind_summaries_to_json({{"b1", "Main"}})), "binds");

  project::AssetMetadata plain{.id = "a1", .asset_type = "text", .title = "One"};
  project::AssetMetadata full = plain;
  full.is_trashed = true;
  full.meta = Json{{"width", 640}, {"height", 480}, {"format", "png"}};
  full.note = "n";
  full.todos = std::vector<project::AssetTodoItem>{{.id = "t", .text = "x", .done = true}};
  // The sparse and the filled record go through the same description, which exercises optional
  // keys both absent and present.
  for (const auto& record : {plain, full}) {
    expect_keys(types, reply_of("cmd_register_asset"),
                parsed(project::asset_metadata_to_json(record)), "asset " + record.title);
  }
  project::ProjectAssets table;
  table.assets = {{"a1", plain}, {"a2", full}};
  expect_keys(types, reply_of("cmd_load_assets"), parsed(project::project_assets_to_json(table)),
              "assets");

  const project::ProjectMetadata metadata{.id = "p",
                                          .software = "s",
                                          .version = "0.1.0",
                                          .name = "N",
                                          .created_at = "c",
                                          .updated_at = "u"};
  expect_keys(types, reply_of("cmd_open_project"),
              parsed(project::project_metadata_to_json(metadata)), "metadata");

  // Each list gets one entry so that the element descriptions are reached too. These writers
  // already return Json, so parsed() is not needed.
  storage::TrashReport trash{.removed = {"a1"}, .refused = {{"a2", "in use"}}};
  expect_keys(types, reply_of("cmd_empty_trash"), storage::trash_report_to_json(trash), "trash");
  expect_keys(types, reply_of("cmd_scan_project_consistency"),
              storage::consistency_report_to_json({{"g"}, {"o"}, {"b"}, {"resources/u.png"}}),
              "scan");
  expect_keys(types, reply_of("get_asset_capability_catalog"),
              assets::asset_capability_catalog_json(), "catalog");
}

}  // namespace
}  // namespace vp::commands::types
