#include "project/project_version.hpp"

#include <charconv>
#include <limits>
#include <system_error>

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "platform/clock.hpp"
#include "project/folder_names.hpp"
#include "project/project_lock.hpp"
#include "project/project_metadata.hpp"

namespace vp::project {

namespace fs = std::filesystem;

namespace {

std::optional<std::uint32_t> version_part(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Copies the project folder into `backup`, each folder before its contents.
// The live ".lock" is left out: it has no content, and on Windows the holder's
// byte-range lock would make reading it fail. A backup that lies inside the
// folder (a project at a drive's root) is never descended into.
Status copy_project(const fs::path& project, const fs::path& backup, const fs::path& backup_root) {
  if (auto ok = create_dirs(backup); !ok) return ok;
  auto entries = walk_dir(project, WalkOptions{.recursive = true, .on_error = WalkErrors::Skip});
  if (!entries) return fail(entries.error());
  for (const WalkEntry& entry : *entries) {
    if (entry.depth == 0 && entry.relative == kLockFileName) continue;
    if (is_within(backup_root, entry.path)) continue;
    const fs::path target = backup / entry.relative;
    std::error_code ec;
    if (entry.is_dir()) {
      if (auto ok = create_dirs(target); !ok) return ok;
    } else if (entry.target_type == fs::file_type::regular) {
      fs::copy_file(entry.path, target, fs::copy_options::overwrite_existing, ec);
      if (ec) return fail(os_error_text(ec));
    }
    // Links to folders, broken links and special files have no content of the
    // project's own to keep.
  }
  return {};
}

// Stamps the supported version into "project.json.vpen", keeping every other
// member and its place.
Status write_supported_version(const fs::path& project_dir) {
  const fs::path file = project_dir / kProjectFileName;
  auto text = read_file(file);
  if (!text) return fail("Cannot read project.json.vpen: " + text.error());
  auto doc = json::parse(*text);
  if (!doc) return fail("Invalid JSON: " + doc.error());
  if (!doc->is_object()) return fail("project.json.vpen is not a JSON object");
  (*doc)["version"] = kSupportedFormatVersion;
  return write_file_atomic(file, json::to_pretty(*doc));
}

}  // namespace

Json migration_report_to_json(const MigrationReport& report) {
  Json steps = Json::array();
  for (const MigrationStep& step : report.steps) {
    Json s = Json::object();
    s["from_version"] = step.from_version;
    s["to_version"] = step.to_version;
    s["is_breaking"] = step.is_breaking;
    s["files_modified"] = step.files_modified;
    steps.push_back(std::move(s));
  }
  Json j = Json::object();
  j["from_version"] = report.from_version;
  j["to_version"] = report.to_version;
  j["steps"] = std::move(steps);
  j["backup_path"] = report.backup_path ? Json(*report.backup_path) : Json(nullptr);
  j["dry_run"] = report.dry_run;
  return j;
}

Json migration_check_to_json(const MigrationCheck& check) {
  Json changes = Json::array();
  for (const MigrationChange& change : check.changes) {
    Json c = Json::object();
    c["display_name"] = change.display_name;
    c["description"] = change.description;
    c["requires_confirmation"] = change.requires_confirmation;
    changes.push_back(std::move(c));
  }
  Json j = Json::object();
  j["from_version"] = check.from_version;
  j["to_version"] = check.to_version;
  j["changes"] = std::move(changes);
  j["requires_confirmation"] = check.requires_confirmation;
  return j;
}

std::vector<std::uint32_t> version_numbers(std::string_view version) {
  std::vector<std::uint32_t> numbers;
  for (;;) {
    std::size_t dot = version.find('.');
    if (auto n = version_part(version.substr(0, dot))) numbers.push_back(*n);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_than_supported(std::string_view version) {
  const auto stored = version_numbers(version);
  const auto supported = version_numbers(kSupportedFormatVersion);
  if (stored.size() < 2 || supported.size() < 2) return false;
  return stored[0] > supported[0] || (stored[0] == supported[0] && stored[1] > supported[1]);
}

MigrationCheck no_migration_plan(const std::string& version) {
  return MigrationCheck{version, version, {}, false};
}

std::optional<MigrationCheck> check_migration_needed(const fs::path& project_dir) {
  auto version = read_project_version(project_dir);
  if (!version || *version == kSupportedFormatVersion) return std::nullopt;
  return no_migration_plan(*version);
}

Result<MigrationReport> migrate_project(const fs::path& project_dir, bool dry_run,
                                        bool no_backup) {
  return migrate_project(project_dir, dry_run, no_backup, *platform::default_clock());
}

Result<MigrationReport> migrate_project(const fs::path& project_dir, bool dry_run, bool no_backup,
                                        const platform::Clock& clock) {
  auto stored = read_project_version(project_dir);
  if (!stored) return fail(stored.error());

  MigrationReport report;
  report.from_version = *stored;
  report.to_version = kSupportedFormatVersion;
  report.dry_run = dry_run;
  if (*stored == kSupportedFormatVersion) return report;

  if (is_newer_than_supported(*stored)) {
    return fail("Project version " + *stored + " is newer than the app supports (" +
                kSupportedFormatVersion + "). Please update the app.");
  }
  if (dry_run) return report;

  if (!no_backup) {
    // An absolute, clean path gives a real last component and parent even for
    // "." or a path with a trailing separator.
    std::error_code ec;
    fs::path project = fs::absolute(project_dir, ec);
    if (ec) return fail(os_error_text(ec));
    project = normalize_lexically(project);
    std::string name = "project";
    if (project.has_filename()) {
      if (auto text = path_to_utf8_strict(project.filename()); text && !text->empty()) name = *text;
    }
    const fs::path backup_root = project.parent_path() / path_from_utf8(name + ".bak");
    const fs::path backup = backup_root / format_backup_stamp(clock.local_now());
    if (!fs::exists(backup, ec)) {
      if (auto ok = copy_project(project, backup, backup_root); !ok) return fail(ok.error());
    }
    report.backup_path = path_to_utf8(backup);
  }

  if (auto ok = write_supported_version(project_dir); !ok) return fail(ok.error());
  return report;
}

}  // namespace vp::project
