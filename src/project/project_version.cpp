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

std::string cannot_back_up(const fs::path& entry, const std::string& why) {
  return "Cannot back up " + quoted_path(entry) + ": " + why;
}

// Copies the project folder into the empty folder `backup`, each folder before
// its contents. A link is copied as a link, never what it points to, so a link
// out of the project cannot bring anything of elsewhere into the backup.
// Pipes, sockets and devices hold nothing of the project's and are left out,
// and so are the live ".lock" (it has no content, and on Windows the holder's
// byte-range lock would make reading it fail), temporary files of writes under
// way, and a backup root that lies inside the folder (a project at a drive's
// root). Anything that cannot be read or copied ends the copy with a message
// naming it.
Status copy_project(const fs::path& project, const fs::path& backup, const fs::path& backup_root) {
  struct Folder {
    fs::path from;
    fs::path to;
  };
  std::vector<Folder> pending{{project, backup}};
  while (!pending.empty()) {
    const Folder folder = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(folder.from, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path from = it->path();
      const fs::path to = folder.to / from.filename();
      if (folder.from == project && from.filename() == kLockFileName) continue;
      if (is_within(backup_root, from)) continue;
      std::error_code sec;
      const fs::file_status status = it->symlink_status(sec);
      if (sec) return fail(cannot_back_up(from, os_error_text(sec)));
      switch (status.type()) {
        case fs::file_type::directory:
          fs::create_directory(to, sec);
          if (sec) return fail(cannot_back_up(from, os_error_text(sec)));
          pending.push_back({from, to});
          break;
        case fs::file_type::regular:
          if (is_temporary_name(from)) break;
          if (auto ok = copy_file_exclusive(from, to); !ok) {
            return fail(cannot_back_up(from, ok.error()));
          }
          break;
        case fs::file_type::symlink: {
          const fs::path target = fs::read_symlink(from, sec);
          if (sec) return fail(cannot_back_up(from, os_error_text(sec)));
          if (fs::is_directory(fs::status(from, sec))) {
            fs::create_directory_symlink(target, to, sec);  // Windows tells the two apart
          } else {
            fs::create_symlink(target, to, sec);
          }
          if (sec) return fail(cannot_back_up(from, os_error_text(sec)));
          break;
        }
        default:
          break;
      }
    }
    if (ec) return fail(cannot_back_up(folder.from, os_error_text(ec)));
  }
  return {};
}

// A backup folder that a killed migration was still filling.
void remove_unfinished_backups(const fs::path& backup_root) {
  std::error_code ec;
  for (fs::directory_iterator it(backup_root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (is_temporary_name(it->path()) &&
        it->symlink_status(sec).type() == fs::file_type::directory) {
      fs::remove_all(it->path(), sec);
    }
  }
}

// Renames the finished copy to the dated name, or, when a backup of that name
// exists already (a run within the same second), to the first free one of
// "<stamp>_2", "<stamp>_3", … An existing folder is never taken over.
Result<fs::path> place_backup(const fs::path& copy, const fs::path& backup_root,
                              const std::string& stamp) {
  constexpr int kMaxTries = 1000;
  for (int n = 1; n <= kMaxTries; ++n) {
    const std::string name = n == 1 ? stamp : stamp + "_" + std::to_string(n);
    const fs::path target = backup_root / path_from_utf8(name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    // Renaming over a folder succeeds only when it is empty, so even one made
    // meanwhile loses nothing.
    fs::rename(copy, target, ec);
    if (!ec) return target;
    if (ec != std::errc::file_exists && ec != std::errc::directory_not_empty) {
      return fail(os_error_text(ec));
    }
  }
  return fail("Cannot make the backup: every name for " + stamp + " is taken in " +
              quoted_path(backup_root));
}

// Copies the project to <parent>/<name>.bak/<stamp>, building it under a
// temporary name beside it that becomes the dated name only once every entry
// has been copied; a copy that fails is removed again.
Result<fs::path> back_up_project(const fs::path& project, const platform::Clock& clock) {
  std::string name = "project";
  if (project.has_filename()) {
    if (auto text = path_to_utf8_strict(project.filename()); text && !text->empty()) name = *text;
  }
  const fs::path backup_root = project.parent_path() / path_from_utf8(name + ".bak");
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(backup_root, ec))) {
    return fail("Cannot make the backup: " + quoted_path(backup_root) +
                " is a symbolic link; backups are only written into a real folder");
  }
  if (auto ok = create_dirs(backup_root); !ok) return fail(ok.error());
  remove_unfinished_backups(backup_root);

  const std::string stamp = format_backup_stamp(clock.local_now());
  const fs::path copy = temporary_path_beside(backup_root / path_from_utf8(stamp));
  const bool made = fs::create_directory(copy, ec);
  if (ec) return fail(os_error_text(ec));
  if (!made) return fail(os_error_text(std::make_error_code(std::errc::file_exists)));
  auto placed = [&]() -> Result<fs::path> {
    if (auto ok = copy_project(project, copy, backup_root); !ok) return fail(ok.error());
    return place_backup(copy, backup_root, stamp);
  }();
  if (!placed) fs::remove_all(copy, ec);
  return placed;
}

// Stamps the supported version into "project.json.vpen", keeping every other
// member and its place.
Status write_supported_version(const fs::path& project_dir) {
  const fs::path file = project_dir / kProjectFileName;
  auto text = read_file_inside(project_dir, file);
  if (!text) return fail("Cannot read project.json.vpen: " + text.error());
  auto doc = json::parse(*text);
  if (!doc) return fail("Invalid JSON: " + doc.error());
  if (!doc->is_object()) return fail("project.json.vpen is not a JSON object");
  (*doc)["version"] = kSupportedFormatVersion;
  return write_file_inside(project_dir, file, json::to_pretty(*doc));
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

Result<MigrationReport> migrate_project(const fs::path& project_dir, bool dry_run, bool no_backup) {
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

  // An absolute, clean path gives a real last component and parent even for
  // "." or a path with a trailing separator.
  std::error_code ec;
  fs::path project = fs::absolute(project_dir, ec);
  if (ec) return fail(os_error_text(ec));
  project = normalize_lexically(project);
  // What killed writes left behind is not the project's, nor the backup's.
  remove_leftover_temporary_files(project);

  if (!no_backup) {
    auto backup = back_up_project(project, clock);
    if (!backup) return fail(backup.error());
    report.backup_path = path_to_utf8(*backup);
  }

  // Only after a complete backup: the stamp ends the offer to migrate.
  if (auto ok = write_supported_version(project_dir); !ok) return fail(ok.error());
  return report;
}

}  // namespace vp::project
