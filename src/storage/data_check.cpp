/*
 * Checks a project's data files for readable JSON of the expected shape and gathers the outcome as
 * report entries. A file is read, then parsed, then, except in check_project_json, held against a
 * shape rule; the first stage that fails supplies the details of its entry. shape_rule picks the
 * rule for node files and specially named files from the file name, while binds and asset records
 * go through check_record_folder with a parser handed in. one_entry builds the report of a single
 * file, and merge_report joins such reports in the order of the calls. Only a missing project file
 * comes back as a failed Result.
 */
#include "storage/data_check.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/paths.hpp"
#include "document/ir_reader.hpp"
#include "project/asset_records.hpp"
#include "project/project_bind.hpp"
#include "project/project_layout.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMissingType = "Node JSON missing 'type' inside content";

// The counter and the status both depend on whether error is set, not on its text, so they cannot
// disagree and an empty reason still counts as an issue.
RepairReport one_entry(const fs::path& file, std::optional<std::string> error) {
  RepairReport report;
  report.total_files = 1;
  report.issues_found = error ? 1 : 0;
  report.results.push_back(
      RepairFileResult{path_to_utf8(file), error ? kStatusError : kStatusOk, std::move(error)});
  return report;
}

// The reason a node file, or a bare document, breaks its rule; none when it
// keeps it.
std::optional<std::string> node_rule(const Json& value) {
  if (!value.is_object()) return kMissingType;
  const Json* doc = &value;
  // A node file in its envelope; otherwise the value is the document itself.
  if (value.contains("format_version") && value.contains("content")) {
    // The lookup cannot miss, since contains has just found the key. Both keys are needed to count
    // as an envelope: {"content":{"type":"root"}} lacks format_version, so it is judged as a bare
    // document and fails for want of a type at the top level.
    doc = &*value.find("content");
    if (!doc->is_object()) return kMissingType;
  }
  const auto type = doc->find("type");
  if (type == doc->end() || !type->is_string()) return kMissingType;
  const std::string& kind = type->get_ref<const std::string&>();
  if (kind == "root") {
    const auto data = doc->find("data");
    // A root with no data key passes without being parsed: {"type":"root"} is fine, while
    // {"type":"root","data":{}} is an error.
    if (data == doc->end()) return std::nullopt;
    if (!data->is_array()) return "K-IR root missing 'data' array";
    // A root the document reader refuses would fail to open in the editor;
    // say so here, where the interface still offers a way out.
    if (auto read = document::parse_ir_content(*doc); !read) {
      return "K-IR root unreadable: " + read.error();
    }
    return std::nullopt;
  }
  if (kind == "doc") {
    const auto content = doc->find("content");
    // Only the outer array is looked at; the blocks inside a doc are not examined.
    if (content != doc->end() && !content->is_array()) return "Tiptap doc missing 'content' array";
    return std::nullopt;
  }
  return "Unknown node root type: " + kind;
}

// Returns nothing when the file keeps its rule. Names are matched exactly, case included, after
// one extension is dropped: project.json.vpen has the stem "project.json", while a plain
// project.json has the stem "project" and falls through to node_rule.
std::optional<std::string> shape_rule(const fs::path& path, const Json& value) {
  // fs::path::stem keeps a name whose only "." is its first character, and
  // "..", whole, as the rule wants.
  const std::string stem = path.filename().stem().string();
  if (stem == "project.json") {
    if (value.is_object()) return std::nullopt;
    // A set optional is what marks the failure; check_data_file does not look at the text.
    return std::string();
  }
  if (stem == "titles") {
    // For a value that is not an object, end() is a placeholder. The next line tests is_object
    // again first, so the placeholder is never dereferenced.
    const auto assets = value.is_object() ? value.find("assets") : value.end();
    if (value.is_object() && assets != value.end() && assets->is_object()) return std::nullopt;
    return "titles.json missing 'assets' object";
  }
  if (stem == "sticky") {
    // The presence of items is enough, whatever its type: {"items":null} passes.
    if (value.is_array() || (value.is_object() && value.contains("items"))) return std::nullopt;
    return "sticky.json invalid format";
  }
  return node_rule(value);
}

// The text of a file of the project read as JSON and then as the record its
// folder holds.
template <class Parse>
RepairReport check_record_text(const fs::path& path, const Result<std::string>& text, Parse parse) {
  // The read comes in as a Result so that its failure becomes an entry like that of the later
  // stages.
  if (!text) return one_entry(path, "Could not read file: " + text.error());
  auto value = json::parse(*text);
  if (!value) return one_entry(path, "Invalid JSON: " + value.error());
  // The parsed record is dropped; only whether parse succeeded matters, and its error text if it
  // did not.
  if (auto record = parse(*value); !record) {
    return one_entry(path, "Invalid schema: " + record.error());
  }
  return one_entry(path, std::nullopt);
}

// A missing folder gives an empty report, but one that exists and cannot be walked or resolved
// gives a single error entry naming the folder. The parser must return something that tests false
// on failure and then offers an error text.
template <class Parse>
RepairReport check_record_folder(const fs::path& root, const fs::path& folder, bool recursive,
                                 Parse parse) {
  RepairReport report;
  if (!entry_exists(folder)) return report;
  auto entries = walk_dir_inside(root, folder, {.recursive = recursive});
  if (!entries) {
    merge_report(report, one_entry(folder, "Could not read folder: " + entries.error()));
    return report;
  }
  // Resolved once before the loop, because reading each walked entry needs the real folder as well
  // as the root.
  auto real_folder = real_path_inside(root, folder);
  if (!real_folder) {
    merge_report(report, one_entry(folder, "Could not read folder: " + real_folder.error()));
    return report;
  }
  std::ranges::sort(*entries, {}, &WalkEntry::relative);
  for (const WalkEntry& e : *entries) {
    // A folder is skipped even if it is named x.json, unlike in check_node_files.
    if (e.type == fs::file_type::directory || !has_json_extension(e.path)) continue;
    merge_report(report,
                 check_record_text(e.path, read_walked_text_file(root, *real_folder, e), parse));
  }
  return report;
}

}  // namespace

// The part is taken by value so that its entries can be moved out instead of copied.
void merge_report(RepairReport& into, RepairReport part) {
  into.total_files += part.total_files;
  into.issues_found += part.issues_found;
  into.fixed_files += part.fixed_files;
  into.results.insert(into.results.end(), std::make_move_iterator(part.results.begin()),
                      std::make_move_iterator(part.results.end()));
}

RepairReport check_data_file(const fs::path& path) {
  // A bare file name has an empty parent path, so the current folder stands in as its root.
  return check_data_file(path.has_parent_path() ? path.parent_path() : fs::path("."), path);
}

RepairReport check_data_file(const fs::path& root, const fs::path& path) {
  auto text = read_text_file(root, path);
  if (!text) return one_entry(path, "Could not read file: " + text.error());
  auto value = json::parse(*text);
  if (!value) return one_entry(path, "Invalid JSON: " + value.error());
  if (auto reason = shape_rule(path, *value)) return one_entry(path, "Invalid schema: " + *reason);
  return one_entry(path, std::nullopt);
}

Result<RepairReport> check_project_json(const fs::path& project_dir) {
  const fs::path file = project_dir / project::kProjectFileName;
  // A missing file fails the Result, whereas an unreadable or malformed one is an error entry
  // inside a successful Result. Callers have to handle both.
  if (!entry_exists(file)) return fail(kProjectJsonNotFound);
  auto text = read_text_file(project_dir, file);
  // The read error goes in as it is, without the "Could not read file: " prefix that
  // check_data_file adds.
  if (!text) return one_entry(file, std::move(text.error()));
  if (!json::parse(*text)) return one_entry(file, "Invalid JSON");
  return one_entry(file, std::nullopt);
}

RepairReport check_bind_files(const fs::path& project_dir) {
  return check_record_folder(project_dir, project_dir / project::kBindsDir, false,
                             [](const Json& v) { return project::project_bind_from_value(v); });
}

RepairReport check_asset_record_files(const fs::path& project_dir) {
  return check_record_folder(project_dir, project_dir / project::kAssetMetadataDir, true,
                             [](const Json& v) { return project::asset_metadata_from_value(v); });
}

Result<RepairReport> check_project_data_files(const fs::path& project_dir, DataCheckScope scope) {
  RepairReport report;
  auto part = check_project_json(project_dir);
  // Without a project file the check ends here, before any bind or asset record is read.
  if (!part) return fail(std::move(part.error()));
  merge_report(report, std::move(*part));
  merge_report(report, check_bind_files(project_dir));
  // Asset records are left out for before_open; the binds are checked in either scope.
  if (scope == DataCheckScope::whole) merge_report(report, check_asset_record_files(project_dir));
  return report;
}

RepairReport check_node_files(const fs::path& folder) { return check_node_files(folder, folder); }

RepairReport check_node_files(const fs::path& root, const fs::path& folder) {
  RepairReport report;
  // The walk starts with the folder itself.
  if (has_json_extension(folder) && entry_exists(folder)) {
    merge_report(report, check_data_file(root, folder));
  }
  if (!entry_exists(folder)) return report;
  auto entries = walk_dir_inside(root, folder);
  if (!entries) {
    merge_report(report, one_entry(folder, "Could not read folder: " + entries.error()));
    return report;
  }
  // In name order, so that a report lists a project the same way on every
  // file system.
  std::ranges::sort(*entries, {}, &WalkEntry::relative);
  for (const WalkEntry& e : *entries) {
    // Folders are not filtered out, so one named dir.json reaches check_data_file and is listed as
    // a file that could not be read.
    if (has_json_extension(e.path)) merge_report(report, check_data_file(root, e.path));
  }
  return report;
}

Result<RepairReport> check_project_folder(const fs::path& project_dir) {
  auto report = check_project_data_files(project_dir);
  // The failure for a missing project file is passed on, and the nodes are not walked.
  if (!report) return report;
  const fs::path nodes = project_dir / project::kNodesDir;
  if (entry_exists(nodes)) merge_report(*report, check_node_files(project_dir, nodes));
  return report;
}

}  // namespace vp::storage
