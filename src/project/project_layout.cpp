/*
 * Maps a project to paths on disk and creates what must be there. Creating a project first refuses
 * a folder that already holds one, then makes the folders, writes the metadata file and last the
 * main bind. Ids pass a shared name check before they become part of a path. Folder checks and
 * creation use error codes instead of exceptions, and failures travel back as a Status or Result.
 */
#include "project/project_layout.hpp"

#include <cctype>
#include <system_error>

#include "base/files.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "platform/clock.hpp"
#include "platform/known_folders.hpp"
#include "project/project_bind.hpp"
#include "project/project_metadata.hpp"
#include "project/project_version.hpp"

namespace vp::project {

namespace fs = std::filesystem;

namespace {

Status create_dir_tree(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {};
  fs::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  return {};
}

// JSON quoting shows a control character in an id as an escape, so it does not reach the message
// raw.
std::string quoted(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

}  // namespace

ProjectIdentitySource default_identity_source() {
  return {[] { return new_uuid_v7().to_string(); }, platform::default_clock()};
}

Status ensure_project_dirs(const fs::path& folder) {
  if (auto ok = create_dir_tree(folder); !ok) return ok;
  for (const char* sub : {kNodesDir, kBindsDir, kAssetMetadataDir, kResourcesDir}) {
    if (auto ok = create_dir_tree(folder / sub); !ok) return ok;
  }
  return {};
}

bool holds_project_file(const fs::path& folder) {
  std::error_code ec;
  // The error code is not read: a failed query gives a status that is neither folder nor file, so
  // the answer is false.
  if (!fs::is_directory(fs::status(folder, ec))) return false;
  return fs::is_regular_file(fs::status(folder / kProjectFileName, ec));
}

Status ensure_no_project_at(const fs::path& folder) {
  std::error_code ec;
  // Looks at the entry itself without following a link, so even a dangling link named like the
  // project file counts as a project.
  fs::file_status st = fs::symlink_status(folder / kProjectFileName, ec);
  if (fs::exists(st)) {
    return fail("Project already exists: " + path_to_utf8(folder) + " already holds " +
                kProjectFileName);
  }
  // A missing entry, or an ancestor that is a file, means there is no project here. In the second
  // case the folder creation that follows reports the system's error.
  if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
    return fail(os_error_text(ec));
  }
  return {};
}

Status create_project_skeleton(const fs::path& folder, const std::string& name) {
  return create_project_skeleton(folder, name, default_identity_source());
}

Status create_project_skeleton(const fs::path& folder, const std::string& name,
                               const ProjectIdentitySource& ids) {
  // An incomplete source is replaced whole, so a lone new_id is not used either. The default
  // source must have both parts set, or the two overloads would call each other without end.
  if (!ids.new_id || !ids.clock) return create_project_skeleton(folder, name);
  if (auto ok = ensure_no_project_at(folder); !ok) return ok;
  if (auto ok = ensure_project_dirs(folder); !ok) return ok;

  ProjectMetadata metadata;
  // The project takes the first id and the main bind the second; tests with numbered ids rely on
  // this order.
  metadata.id = ids.new_id();
  metadata.software = kSoftwareId;
  metadata.version = kSupportedFormatVersion;
  metadata.name = name;
  // One reading for both: a new project was created and last updated at the
  // same moment.
  metadata.created_at = format_rfc3339(ids.clock->local_now());
  metadata.updated_at = metadata.created_at;
  if (auto ok = write_file_inside(folder, folder / kProjectFileName,
                                  project_metadata_to_pretty_json(metadata));
      !ok) {
    return ok;
  }

  ProjectBind main_bind = make_main_bind(ids.new_id());
  auto bind_path = bind_file_path(folder, main_bind.id);
  if (!bind_path) return fail(bind_path.error());
  return write_file_inside(folder, *bind_path, project_bind_to_pretty_json(main_bind));
}

std::optional<FileNameFault> file_name_fault(std::string_view name) {
  if (name.empty()) return FileNameFault::empty;
  if (name == "." || name == "..") return FileNameFault::dot_name;
  // Bytes are read as unsigned so that those of non-ASCII UTF-8 text, 0x80 and above, do not look
  // negative and fall under 0x20. The first offending byte decides: "a:b/c" gives colon, not
  // separator.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') return FileNameFault::separator;
    if (c == ':') return FileNameFault::colon;
    if (c < 0x20 || c == 0x7f) return FileNameFault::control_character;
  }
  return std::nullopt;
}

Status check_file_name_id(std::string_view id) {
  const auto fault = file_name_fault(id);
  if (!fault) return {};
  std::string_view reason;
  switch (*fault) {
    case FileNameFault::empty:
      reason = "an id must not be empty";
      break;
    case FileNameFault::dot_name:
      reason = "an id must not be \".\" or \"..\"";
      break;
    case FileNameFault::separator:
      reason = "an id must not contain a path separator";
      break;
    case FileNameFault::colon:
      reason = "an id must not contain \":\"";
      break;
    case FileNameFault::control_character:
      reason = "an id must not contain a control character";
      break;
  }
  return fail("Invalid id " + quoted(id) + ": " + std::string(reason));
}

Result<fs::path> bind_file_path(const fs::path& project_root, std::string_view bind_id) {
  // Must come before the join: "../x" would climb out of the folder, and an absolute path on the
  // right of "/" would replace the project root.
  if (auto ok = check_file_name_id(bind_id); !ok) return fail(ok.error());
  return project_root / kBindsDir / path_from_utf8(std::string(bind_id) + ".json");
}

Result<fs::path> asset_record_path(const fs::path& project_root, std::string_view asset_id) {
  if (auto ok = check_file_name_id(asset_id); !ok) return fail(ok.error());
  return project_root / kAssetMetadataDir / path_from_utf8(std::string(asset_id) + ".json");
}

Result<std::string> sample_project_path() {
  auto temp = platform::user_temp_dir();
  if (!temp) return fail(temp.error());
  return sample_project_path(*temp);
}

fs::path sample_project_folder(const fs::path& temp_root) {
  return temp_root / "virako" / "pennwick" / "inmemory_projects" / "sampleproject";
}

Result<std::string> sample_project_path(const fs::path& temp_root) {
  const fs::path sample = sample_project_folder(temp_root);
  const fs::path parent = sample.parent_path();
  std::error_code ignored;
  fs::remove_all(sample, ignored);
  if (auto ok = create_dir_tree(parent); !ok) return fail(ok.error());
  return "file://" + path_to_utf8(sample);
}

std::string guess_resource_extension(std::string_view source, std::string_view kind) {
  std::string_view path = source.substr(0, source.find('?'));

  // The last component, reading both separators and passing over "." and the
  // empty parts that repeated or trailing separators leave.
  std::string_view last;
  bool have_last = false;
  std::size_t end = path.size();
  while (end > 0) {
    // Walks back one component at a time; end is above 0 here, so end - 1 cannot wrap. For
    // "a/b.gif/." the first part is ".", which is passed over, and the next is "b.gif", which is
    // kept.
    std::size_t sep = path.find_last_of("/\\", end - 1);
    std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (part != "..") {
        last = part;
        have_last = true;
      }
      break;
    }
    if (sep == std::string_view::npos) break;
    end = sep;
  }

  if (have_last) {
    std::size_t dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".hidden" takes the default. "name."
    // has its dot at the end and returns an empty extension.
    if (dot != std::string_view::npos && dot != 0) {
      std::string_view ext = last.substr(dot + 1);
      // Six or more bytes are not taken as an extension: "jpeg" is kept, "jpeg2k" falls through to
      // the default for the kind.
      if (ext.size() < 6) {
        std::string lower(ext);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
      }
    }
  }
  return kind == "video" ? "mp4" : "png";
}

}  // namespace vp::project
