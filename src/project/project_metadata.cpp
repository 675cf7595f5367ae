/*
 * Converts project metadata records to and from JSON text, and reads or rewrites the metadata file
 * inside a project folder. The conversions rest on the field list in the header's Record
 * specialization, so writer and reader agree on names and order. Reading the version needs a
 * single key, while a rename loads the whole record, changes two fields in memory and writes the
 * file last.
 */
#include "project/project_metadata.hpp"

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "platform/clock.hpp"
#include "project/folder_names.hpp"

namespace vp::project {

namespace fs = std::filesystem;

std::string project_metadata_to_pretty_json(const ProjectMetadata& metadata) {
  return json::to_pretty(json::to_json(metadata));
}

std::string project_metadata_to_json(const ProjectMetadata& metadata) {
  return json::to_compact(json::to_json(metadata));
}

Result<ProjectMetadata> read_project_metadata_json(const Json& value) {
  return json::from_value<ProjectMetadata>(value);
}

Result<ProjectMetadata> parse_project_metadata(std::string_view text) {
  return json::from_text<ProjectMetadata>(text);
}

// Looks up one key in the raw JSON instead of reading a full record, so a file holding just
// {"version":"0.0.9"} still answers 0.0.9.
Result<std::string> read_project_version(const fs::path& project_dir) {
  auto text = read_file_inside(project_dir, project_dir / kProjectFileName);
  if (!text) return fail("Cannot read project.json.vpen: " + text.error());
  auto doc = json::parse(*text);
  if (!doc) return fail("Invalid JSON: " + doc.error());
  if (doc->is_object()) {
    auto it = doc->find("version");
    if (it != doc->end() && it->is_string()) return it->get<std::string>();
  }
  return fail("version field not found or not a string");
}

Status rename_project_metadata(const fs::path& project_dir, const std::string& new_name) {
  return rename_project_metadata(project_dir, new_name, *platform::default_clock());
}

Status rename_project_metadata(const fs::path& project_dir, const std::string& new_name,
                               const platform::Clock& clock) {
  const fs::path file = project_dir / kProjectFileName;
  std::error_code ec;
  // An error while looking is reported as not found too.
  if (!fs::exists(file, ec) || ec) return fail("project.json.vpen not found");
  auto text = read_file_inside(project_dir, file);
  if (!text) return fail(text.error());
  // Parsing comes first, so an empty or malformed file reports the parser's message rather than
  // the object refusal below.
  auto metadata = parse_project_metadata(*text);
  if (!metadata) return fail(metadata.error());
  // The positional form is a valid record, but a metadata file is an object;
  // rewriting anything else would silently change what the file is.
  if (text->find_first_not_of(" \t\r\n") == std::string::npos ||
      (*text)[text->find_first_not_of(" \t\r\n")] != '{') {
    return fail("project.json.vpen is not a JSON object");
  }
  metadata->name = new_name;
  metadata->updated_at = format_rfc3339(clock.local_now());
  return write_file_inside(project_dir, file, project_metadata_to_pretty_json(*metadata));
}

}  // namespace vp::project
