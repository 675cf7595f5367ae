#pragma once
// The project format version: which version this build writes, whether a
// stored version is newer, and the migration of an older project folder with
// its backup copy beside the folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vp::platform {
class Clock;
}

namespace vp::project {

inline constexpr const char* kSupportedFormatVersion = "0.1.0";

struct MigrationStep {
  std::string from_version;
  std::string to_version;
  bool is_breaking = false;
  std::uint32_t files_modified = 0;

  friend bool operator==(const MigrationStep&, const MigrationStep&) = default;
};

struct MigrationReport {
  std::string from_version;
  std::string to_version;
  std::vector<MigrationStep> steps;
  std::optional<std::string> backup_path;
  bool dry_run = false;

  friend bool operator==(const MigrationReport&, const MigrationReport&) = default;
};

struct MigrationChange {
  std::string display_name;
  std::string description;
  bool requires_confirmation = false;

  friend bool operator==(const MigrationChange&, const MigrationChange&) = default;
};

struct MigrationCheck {
  std::string from_version;
  std::string to_version;
  std::vector<MigrationChange> changes;
  bool requires_confirmation = false;

  friend bool operator==(const MigrationCheck&, const MigrationCheck&) = default;
};

// {from_version, to_version, steps, backup_path, dry_run} in this order.
Json migration_report_to_json(const MigrationReport& report);
// {from_version, to_version, changes, requires_confirmation} in this order.
Json migration_check_to_json(const MigrationCheck& check);

// The numbers of a version text: each part between points that is an
// unsigned 32-bit decimal number (one leading "+" allowed); other parts are
// passed over. "1.x.3" gives 1, 3.
std::vector<std::uint32_t> version_numbers(std::string_view version);

// Whether a stored version is newer than the supported one, comparing only the
// major and minor numbers; a version with fewer than two numbers never is.
bool is_newer_than_supported(std::string_view version);

// The plan for a stored version that differs from the supported one: both
// versions the stored text, no changes, no confirmation.
MigrationCheck no_migration_plan(const std::string& version);

// The check for a folder: none when the version cannot be read or is the
// supported one, else no_migration_plan of it. Never refuses a version.
std::optional<MigrationCheck> check_migration_needed(const std::filesystem::path& project_dir);

// Migrates a project folder to the supported version. An older folder is
// first copied to <parent>/<folder>.bak/<YYYYmmdd_HHMMSS>/ (unless `no_backup`),
// then its stored version becomes the supported one, so it is not offered
// migration again. A dry run changes nothing anywhere.
//
// The backup is built under a temporary name in the ".bak" folder and gets
// its dated name only once every entry is copied; a dated name already taken
// gets "_2", "_3", … instead, and any failure (naming the entry) removes the
// copy and leaves the version as it was. Links are copied as links, and a
// ".bak" that is a link is refused. Each run that writes first removes what
// killed runs left: temporary files of interrupted writes in the project and
// unfinished backup copies in the ".bak" folder.
Result<MigrationReport> migrate_project(const std::filesystem::path& project_dir, bool dry_run,
                                        bool no_backup);
Result<MigrationReport> migrate_project(const std::filesystem::path& project_dir, bool dry_run,
                                        bool no_backup, const platform::Clock& clock);

}  // namespace vp::project
