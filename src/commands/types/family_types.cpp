/*
 * Maps the commands of the project and asset families, and a few single commands, to descriptions
 * of their replies, and certain argument words to descriptions of their types. Small builder
 * functions each describe one type and call one another for nested ones, all registering into the
 * collection passed through them. `collect_family_replies` walks the command table and picks a
 * builder by command name, while `named_argument_type` picks one by the word it is given. Both
 * paths share the same builders, so a record used as argument and as reply has a single
 * description.
 */
#include "commands/types/family_types.hpp"

#include <map>
#include <utility>

#include "commands/dispatcher/command_table.hpp"
#include "commands/types/described_types.hpp"
#include "commands/types/description_kit.hpp"

namespace vp::commands::types {
namespace {

using namespace kit;

// These become the module part of a type's path, so changing one renames the types described under
// it.
constexpr std::string_view kProject = "project";
constexpr std::string_view kAssets = "assets";
constexpr std::string_view kReplies = "commands::replies";

TypeDesc text_list(TypeCollection& t) {
  auto text = t.text();
  return t.list(text);
}

// ---- Project records --------------------------------------------------------

TypeDesc project_metadata(TypeCollection& c) {
  // Elements in braces are evaluated from left to right, so types referenced by the fields are
  // reached in field order.
  return record(c, kProject, "ProjectMetadata", "", [](TypeCollection& t) {
    return Fields{f("id", t.text()),   f("software", t.text()),   f("version", t.text()),
                  f("name", t.text()), f("created_at", t.text()), f("updated_at", t.text())};
  });
}
TypeDesc virtual_node(TypeCollection& c) {
  return record(c, kProject, "VirtualNode", "", [](TypeCollection& t) {
    // A nullable field keeps its key and holds null when there is no value; it is not left out of
    // the object.
    return Fields{f("id", t.text()), f("asset_id", TypeDesc::nullable(t.text())),
                  f("link_type", t.text()), f("export_state", TypeDesc::nullable(t.text()))};
  });
}
TypeDesc bind_edge(TypeCollection& c) {
  return record(c, kProject, "BindEdge", "", [](TypeCollection& t) {
    // `rank` is described as text, not as a number, so the page receives a string.
    return Fields{f("parent", t.text()), f("child", t.text()), f("rank", t.text())};
  });
}
TypeDesc project_bind(TypeCollection& c) {
  return record(c, kProject, "ProjectBind", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("id", t.text()));
    out.push_back(f("name", t.text()));
    // Key and node are built in separate statements because C++ does not fix the order in which
    // the arguments of one call are evaluated. Both calls work on the collection, so nesting them
    // inside `map` could change the order in which types are first referenced.
    auto key = t.text();
    auto node = virtual_node(t);
    out.push_back(f("nodes", t.map(key, node), " Keyed by node id."));
    auto edge = bind_edge(t);
    out.push_back(f("edges", t.list(edge)));
    out.push_back(f("primary_asset_ids", text_list(t)));
    return out;
  });
}
TypeDesc bind_summary(TypeCollection& c) {
  return record(c, kProject, "BindSummary", "", [](TypeCollection& t) {
    return Fields{f("id", t.text()), f("name", t.text())};
  });
}

// ---- Asset records ----------------------------------------------------------

TypeDesc asset_source_kind(TypeCollection& c) {
  // With the lowercase form the variants travel as `"blob"` and `"composite"`, although they are
  // listed here with a capital.
  return enumeration(c, kAssets, "AssetSourceKind", "", EnumForm::lowercase, [](TypeCollection&) {
    return units({{"Blob", ""}, {"Composite", ""}});
  });
}
TypeDesc asset_todo_item(TypeCollection& c) {
  return record(c, kAssets, "AssetTodoItem", "", [](TypeCollection& t) {
    return Fields{f("id", t.text()), f("text", t.text()), f("done", boolean())};
  });
}
// The keys the core and the page put into an asset's `meta`; the core keeps
// the object as it was given.
TypeDesc asset_meta(TypeCollection& c) {
  // Each of the four keys may be missing on its own, so an empty object also fits this record.
  return record(c, kAssets, "AssetMeta", "", [](TypeCollection& t) {
    return Fields{omitted_when_none("width", f64()), omitted_when_none("height", f64()),
                  omitted_when_none("format", t.text()), omitted_when_none("subtype", t.text())};
  });
}
TypeDesc asset_metadata(TypeCollection& c) {
  return record(c, kAssets, "AssetMetadata", "", [](TypeCollection& t) {
    Fields out;
    out.push_back(f("id", t.text()));
    out.push_back(f("asset_type", t.text()));
    out.push_back(f("source", t.text()));
    out.push_back(f("path", t.text()));
    out.push_back(f("title", t.text()));
    out.push_back(f("is_trashed", TypeDesc::nullable(boolean())));
    out.push_back(f("kind", asset_source_kind(t)));
    out.push_back(f("created_at", t.text()));
    out.push_back(f("updated_at", t.text()));
    out.push_back(f("meta", TypeDesc::nullable(asset_meta(t))));
    out.push_back(f("note", any_json()));
    auto todo = asset_todo_item(t);
    out.push_back(omitted_when_none("todos", t.list(todo)));
    return out;
  });
}
// The map has no name of its own, so it is a plain function shared by the `assets` field below and
// by the argument lookup at the end.
TypeDesc asset_map(TypeCollection& t) {
  auto key = t.text();
  // This local hides the kit's `record` function for the rest of the body.
  auto record = asset_metadata(t);
  return t.map(key, record);
}
TypeDesc project_assets(TypeCollection& c) {
  return record(c, kAssets, "ProjectAssets", "", [](TypeCollection& t) {
    return Fields{f("assets", asset_map(t), " Keyed by asset id.")};
  });
}
// The registered name is `AssetDataRange`, not the name of this function. The offset is a signed
// 64-bit number, while the length is unsigned and stops at 4294967295.
TypeDesc partial_range(TypeCollection& c) {
  return record(c, kAssets, "AssetDataRange", "", [](TypeCollection&) {
    return Fields{f("offset", i64()), f("length", u32())};
  });
}
// {"type": name} for the unit variants, {"type": name, "params": …} else.
TypeDesc asset_request_type(TypeCollection& c) {
  // Goes to the collection directly because the kit's `enumeration` would set the keys `fsm` and
  // `state` for a tagged form. With the keys set here, a partial request with offset 0 and length
  // 16 is `{"type":"Partial","params":{"offset":0,"length":16}}`.
  return c.reference(path_of(kAssets, "AssetRequestType"), [](TypeCollection& t) {
    NamedType n{.name = "AssetRequestType",
                .module_path = std::string(kRootModule) + "::" + std::string(kAssets)};
    n.definition.kind = Definition::Kind::enumeration;
    n.definition.form = EnumForm::tagged;
    n.definition.attributes = {{"content", "params"}, {"tag", "type"}};
    n.definition.variants = {{"Full", "", {}, {}},
                             {"Preview", "", {}, {}},
                             {"Partial", "", {partial_range(t)}, {}},
                             {"SubPath", " A path inside an archive.", {t.text()}, {}}};
    return n;
  });
}
TypeDesc get_asset_data_request(TypeCollection& c) {
  return record(c, kAssets, "GetAssetDataRequest", "", [](TypeCollection& t) {
    return Fields{f("asset_id", t.text()), f("request_type", asset_request_type(t))};
  });
}
// The keys here are in camel case, unlike those of the asset metadata. As field names are used as
// keys unchanged, putting them into snake case would break the agreement with the JSON.
TypeDesc asset_path_ops(TypeCollection& c) {
  return record(c, kAssets, "AssetPathOps", "", [](TypeCollection&) {
    return Fields{f("reconnect", boolean()), f("importToResources", boolean()),
                  f("exportFromResources", boolean())};
  });
}
TypeDesc asset_capability(TypeCollection& c) {
  return record(c, kAssets, "AssetCapability", "", [](TypeCollection& t) {
    // `kind` refers to the same enumeration as the asset metadata, so a new variant there reaches
    // both records.
    return Fields{f("assetType", t.text()), f("kind", asset_source_kind(t)),
                  f("showInManagerByDefault", boolean()), f("pathOps", asset_path_ops(t))};
  });
}
TypeDesc asset_capability_catalog(TypeCollection& c) {
  return record(c, kAssets, "AssetCapabilityCatalog", "", [](TypeCollection& t) {
    auto row = asset_capability(t);
    return Fields{f("types", t.list(row))};
  });
}
TypeDesc export_options(TypeCollection& c) {
  return record(c, "interchange::export", "ExportOptions", "", [](TypeCollection& t) {
    // The capture by reference is sound because the lambda is called just within this body, while
    // `t` is alive. All six options are nullable, so null stands for an option that is not set.
    auto nullable_text = [&t] { return TypeDesc::nullable(t.text()); };
    return Fields{
        f("line_ending", nullable_text()), f("ruby_style", nullable_text()),
        f("encoding", nullable_text()),    f("file_name", nullable_text()),
        f("local_path", nullable_text()),  f("aozora_notes", TypeDesc::nullable(boolean()))};
  });
}

// ---- Replies ----------------------------------------------------------------

TypeDesc add_node_reply(TypeCollection& c) {
  // The reply carries the whole bind and the whole asset record next to the two ids, so a change
  // to either of those records changes this reply as well.
  return record(c, kReplies, "AddNodeReply", "", [](TypeCollection& t) {
    return Fields{f("vnode_id", t.text()), f("asset_id", t.text()),
                  f("updated_bind", project_bind(t)), f("new_asset", asset_metadata(t))};
  });
}
TypeDesc node_disk_probe(TypeCollection& c) {
  // Four fields are nullable: length, modification time, content hash and the comparison with the
  // expected content. A reader has to handle null there, while `file_exists` has a definite value
  // in each reply. The project state is plain text here, not a reference to an enumeration.
  return record(c, kReplies, "NodeDiskProbe", "", [](TypeCollection& t) {
    return Fields{f("node_id", t.text()),
                  f("project_io_state", t.text()),
                  f("file_exists", boolean()),
                  f("file_path", t.text()),
                  f("file_len", TypeDesc::nullable(i64())),
                  f("file_modified_ms", TypeDesc::nullable(i64())),
                  f("disk_content_hash", TypeDesc::nullable(t.text())),
                  f("expected_matches_disk", TypeDesc::nullable(boolean())),
                  f("exit_in_progress", boolean())};
  });
}
TypeDesc refused_asset(TypeCollection& c) {
  return record(c, kReplies, "RefusedAsset", "", [](TypeCollection& t) {
    return Fields{f("id", t.text()), f("reason", t.text())};
  });
}
TypeDesc trash_report(TypeCollection& c) {
  // One reply can list both deleted and refused assets, so a caller has to look at both lists to
  // know what happened.
  return record(c, kReplies, "TrashReport", "", [](TypeCollection& t) {
    auto refused = refused_asset(t);
    return Fields{f("removed", text_list(t), " The ids of the assets deleted."),
                  f("refused", t.list(refused), " The trashed assets kept, each with why.")};
  });
}
// None of the five lists is nullable: a check that finds nothing is an empty list, not null.
TypeDesc consistency_report(TypeCollection& c) {
  return record(c, kReplies, "ConsistencyReport", "", [](TypeCollection& t) {
    return Fields{f("ghosts", text_list(t)), f("orphans", text_list(t)),
                  f("broken_assets", text_list(t)), f("unimported_files", text_list(t)),
                  f("unlisted", text_list(t))};
  });
}
TypeDesc asset_data(TypeCollection& c) {
  return record(c, kReplies, "AssetData", "", [](TypeCollection& t) {
    // The model's 32-bit number is used for the elements, though each one is a byte. The data is
    // therefore a JSON array of numbers from 0 to 255: the two bytes 0x48 and 0x69 appear as
    // `[72,105]`, not as encoded text.
    auto byte = u32();
    return Fields{f("mime_type", t.text()), f("data", t.list(byte), " Byte values."),
                  f("total_size", TypeDesc::nullable(i64()))};
  });
}
using ReplyBuilder = TypeDesc (*)(TypeCollection&);

// This and the following helpers give simple replies the signature of `ReplyBuilder`, so that the
// table can hold plain function pointers. Those that register nothing leave the parameter unnamed.
TypeDesc none(TypeCollection&) { return TypeDesc::unit(); }
TypeDesc text_reply(TypeCollection& t) { return t.text(); }
TypeDesc optional_text_reply(TypeCollection& t) { return TypeDesc::nullable(t.text()); }
TypeDesc flag_reply(TypeCollection&) { return boolean(); }
TypeDesc optional_flag_reply(TypeCollection&) { return TypeDesc::nullable(boolean()); }
TypeDesc count_reply(TypeCollection&) { return u32(); }
TypeDesc json_reply(TypeCollection&) { return any_json(); }
TypeDesc summaries_reply(TypeCollection& t) {
  auto summary = bind_summary(t);
  return t.list(summary);
}
// The record is registered, but the reply itself is a list of it. Its keys are in camel case,
// unlike those of the other reply records.
TypeDesc recovery_copies(TypeCollection& c) {
  auto copy = record(c, kReplies, "RecoveryCopy", "", [](TypeCollection& t) {
    return Fields{f("id", t.text()), f("nodeId", t.text()), f("relPath", t.text()),
                  f("savedAt", t.text()), f("content", t.text())};
  });
  return c.list(copy);
}
// The reply is null or a single summary, so it is not a list that may be empty.
TypeDesc found_bind_reply(TypeCollection& t) { return TypeDesc::nullable(bind_summary(t)); }

// Built once, at the first call. The keys are views of string literals, which live as long as the
// program. If a name were listed twice, the map would keep the first entry without any error. An
// entry takes effect only if the command table has a row of that name which `described_family`
// accepts.
const std::map<std::string_view, ReplyBuilder>& reply_builders() {
  static const std::map<std::string_view, ReplyBuilder> builders = {
      {"cmd_add_node", add_node_reply},
      {"cmd_close_project", none},
      {"cmd_create_project", project_metadata},
      {"cmd_create_sampleproject", project_metadata},
      {"cmd_delete_bind_file", none},
      {"cmd_find_bind_containing_node", found_bind_reply},
      {"cmd_get_initial_node_id", optional_text_reply},
      {"cmd_list_binds", summaries_reply},
      {"cmd_load_bind", project_bind},
      {"cmd_load_config_file", json_reply},
      {"cmd_load_convert_settings", json_reply},
      {"cmd_load_node_content", json_reply},
      {"cmd_load_project_metadata_query", project_metadata},
      {"cmd_load_ui_state", json_reply},
      {"cmd_open_project", project_metadata},
      {"cmd_probe_node_disk", node_disk_probe},
      {"cmd_remove_node_file", none},
      {"cmd_list_recovery_copies", recovery_copies},
      {"cmd_discard_recovery_copy", none},
      {"cmd_rename_node", none},
      {"cmd_rename_project", none},
      {"cmd_reorder_nodes", project_bind},
      {"cmd_save_bind", none},
      {"cmd_save_config_file", none},
      {"cmd_save_convert_settings", none},
      {"cmd_save_node_content", optional_flag_reply},
      {"cmd_is_export_folder_approved", flag_reply},
      {"cmd_approve_export_folder", none},
      {"cmd_save_ui_state", none},
      {"cmd_search_project", search_result_list},
      {"cmd_search_project_summary", search_summary},
      {"cmd_search_project_nodes", search_result_list},
      {"cmd_stop_search_count", none},
      {"cmd_set_active_bind_id", none},
      {"get_startup_arg", optional_text_reply},
      {"cmd_get_sample_project_path", text_reply},
      {"cmd_lock_project", none},
      {"cmd_unlock_project", none},
      {"cmd_cleanup_unused_resources", count_reply},
      {"cmd_delete_asset", none},
      {"cmd_empty_trash", trash_report},
      {"cmd_externalize_asset", asset_metadata},
      {"cmd_get_asset_data", asset_data},
      {"cmd_asset_file_to_open", text_reply},
      {"cmd_internalize_asset", asset_metadata},
      {"cmd_load_assets", project_assets},
      {"cmd_prepare_temp_image", text_reply},
      {"cmd_reconnect_asset", asset_metadata},
      {"cmd_register_asset", asset_metadata},
      {"cmd_rename_asset", none},
      {"cmd_save_asset", none},
      {"cmd_save_assets", none},
      {"cmd_save_image_binary", asset_metadata},
      {"cmd_scan_project_consistency", consistency_report},
      {"get_asset_capability_catalog", asset_capability_catalog},
  };
  return builders;
}

// Rows of the two subsystems are accepted as a whole, and three more commands by name. A further
// command from another subsystem needs its name here as well as a builder above; with the builder
// alone it would still be skipped.
bool described_family(const CommandSpec& row) {
  return row.subsystem == kProjectCommandsSubsystem || row.subsystem == kAssetCommandsSubsystem ||
         row.name == "cmd_get_sample_project_path" || row.name == "cmd_lock_project" ||
         row.name == "cmd_unlock_project";
}

}  // namespace

// The result follows the order of the command table, not the sorted order of the map. Builders run
// as their rows are reached, so the table's order also decides which reply references a shared
// type first. Types already in `types` from earlier calls stay part of the same collection.
std::vector<CommandReplyDesc> collect_family_replies(TypeCollection& types) {
  std::vector<CommandReplyDesc> out;
  for (const CommandSpec& row : command_table()) {
    if (!described_family(row)) continue;
    const auto it = reply_builders().find(row.name);
    // A row of the families without a description is a gap the tests name.
    if (it == reply_builders().end()) continue;
    // Several commands can share a builder, as the four that answer `project_metadata` do. Each
    // gets its own entry here, while the type is looked up under one path.
    out.push_back({std::string(row.name), it->second(types)});
  }
  return out;
}

// The comparison is exact, including case and the full phrase for the asset map, which has no type
// name to go by. If the wording changes where the words are written, it has to change here too, or
// the lookup falls through. An unknown word gives an empty optional and registers nothing; a known
// one adds its type to `types` as a side effect.
std::optional<TypeDesc> named_argument_type(TypeCollection& types, std::string_view word) {
  if (word == "ProjectBind") return project_bind(types);
  if (word == "AssetMetadata") return asset_metadata(types);
  if (word == "an object that maps asset ids to AssetMetadata records") return asset_map(types);
  if (word == "GetAssetDataRequest") return get_asset_data_request(types);
  if (word == "ExportOptions") return export_options(types);
  return std::nullopt;
}

}  // namespace vp::commands::types
