#pragma once
// "project.json.vpen": the project's identity, the software that wrote it, the
// format version, the display name and two time stamps.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_record.hpp"
#include "base/result.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::project {

struct ProjectMetadata {
  std::string id;
  std::string software;
  std::string version;
  std::string name;
  std::string created_at;
  std::string updated_at;

  friend bool operator==(const ProjectMetadata&, const ProjectMetadata&) = default;
};

// The file form: eight lines, two-space indentation, no final line break.
std::string project_metadata_to_pretty_json(const ProjectMetadata& metadata);
// The reply form: no whitespace.
std::string project_metadata_to_json(const ProjectMetadata& metadata);

// Reads a record from an already parsed value (no position in the errors).
Result<ProjectMetadata> read_project_metadata_json(const Json& value);
// Reads a record from JSON text (errors end in " at line L column C").
Result<ProjectMetadata> parse_project_metadata(std::string_view text);

// The stored format version of a project folder, exactly as written.
Result<std::string> read_project_version(const std::filesystem::path& project_dir);

// Replaces the name and stamps `updated_at` with the local time now. The file
// is replaced atomically; keys outside the record are not written back. A
// metadata file that is not a JSON object is refused.
Status rename_project_metadata(const std::filesystem::path& project_dir,
                               const std::string& new_name);
Status rename_project_metadata(const std::filesystem::path& project_dir,
                               const std::string& new_name, const platform::Clock& clock);

}  // namespace vp::project

namespace vp::json {
template <>
struct Record<vp::project::ProjectMetadata> {
  using T = vp::project::ProjectMetadata;
  static constexpr std::string_view name = "ProjectMetadata";
  static constexpr auto fields = std::tuple{field("id", &T::id),
                                            field("software", &T::software),
                                            field("version", &T::version),
                                            field("name", &T::name),
                                            field("created_at", &T::created_at),
                                            field("updated_at", &T::updated_at)};
};
}  // namespace vp::json
