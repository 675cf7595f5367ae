#include "cli/repair_tool.hpp"

#include <fmt/format.h>

#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "project/project_layout.hpp"
#include "project/project_lock.hpp"
#include "storage/data_check.hpp"
#include "storage/project_repair.hpp"

namespace vp::cli {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> absolute_path(const fs::path& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  return normalize_lexically(abs);
}

// The folder above `path`; none at the root.
std::optional<fs::path> parent_of(const fs::path& path) {
  fs::path parent = path.parent_path();
  if (parent.empty() || parent == path) return std::nullopt;
  return parent;
}

// The folder whose files the check may read, links followed: the project
// folder the target lies in, else the folder the target names or lies in.
fs::path readable_root(const RepairTarget& target, const fs::path& path) {
  if (auto folder = repair_project_folder(target)) return *folder;
  if (target.kind == RepairTarget::Kind::Node) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
  }
  return path;
}

}  // namespace

std::optional<fs::path> repair_project_folder(const RepairTarget& target) {
  const fs::path path = path_from_utf8(target.path);
  switch (target.kind) {
    case RepairTarget::Kind::Project:
    case RepairTarget::Kind::Settings:
    case RepairTarget::Kind::All:
      return path;
    case RepairTarget::Kind::Node: {
      auto abs = absolute_path(path);
      if (!abs) return std::nullopt;
      auto nodes = parent_of(*abs);
      if (!nodes) return std::nullopt;
      return parent_of(*nodes);
    }
    case RepairTarget::Kind::Nodes: {
      auto abs = absolute_path(path);
      if (!abs) return path;
      return parent_of(*abs).value_or(*abs);
    }
  }
  return std::nullopt;
}

std::optional<fs::path> repair_lock_folder(const RepairTarget& target) {
  auto expected = repair_project_folder(target);
  if (expected && project::holds_project_file(*expected)) return expected;
  if (target.kind != RepairTarget::Kind::Node && target.kind != RepairTarget::Kind::Nodes) {
    return std::nullopt;
  }
  auto abs = absolute_path(path_from_utf8(target.path));
  if (!abs) return std::nullopt;
  // A node file is never a folder of its own; a nodes folder may be the
  // project folder itself.
  std::optional<fs::path> folder =
      target.kind == RepairTarget::Kind::Node ? parent_of(*abs) : std::optional<fs::path>(*abs);
  for (; folder; folder = parent_of(*folder)) {
    if (project::holds_project_file(*folder)) return folder;
  }
  return std::nullopt;
}

Result<CliResult<storage::RepairReport>> cli_repair(bool check,
                                                    const std::optional<RepairTarget>& target) {
  if (!target) return fail(kRepairNeedsTarget);

  std::optional<project::ProjectLock> lock;  // held until the tool returns
  if (auto folder = repair_lock_folder(*target)) {
    auto taken = project::acquire_project_lock(*folder);
    if (!taken) return fail("Could not acquire project lock: " + taken.error());
    lock.emplace(std::move(*taken));
  }

  const fs::path path = path_from_utf8(target->path);
  const fs::path root = readable_root(*target, path);
  // Without --check, what the check finds is mended as the interface's repair
  // mends it, each damaged file set aside before anything is written.
  Result<storage::RepairReport> report;
  switch (target->kind) {
    case RepairTarget::Kind::Project:
      report = storage::check_project_json(path);
      if (report && !check) report = storage::repair_checked_files(path, std::move(*report), false);
      break;
    case RepairTarget::Kind::Node:
      report = storage::check_data_file(root, path);
      if (!check) report = storage::repair_node_entries(root, std::move(*report));
      break;
    case RepairTarget::Kind::Nodes: {
      // Given the project folder itself, its node files are those of its
      // nodes folder: the binds, asset records and settings beside it are no
      // node files and have shapes of their own.
      const fs::path folder = project::holds_project_file(path) ? path / project::kNodesDir : path;
      report = storage::check_node_files(root, folder);
      if (!check) report = storage::repair_node_entries(root, std::move(*report));
      break;
    }
    case RepairTarget::Kind::Settings:
      report = storage::RepairReport{};
      break;
    case RepairTarget::Kind::All:
      report = storage::check_project_folder(path);
      if (report && !check) report = storage::repair_checked_files(path, std::move(*report), true);
      break;
  }
  if (!report) return fail("Error executing repair: " + report.error());

  std::string message =
      fmt::format("Repair/Check complete. Files checked: {}, Issues: {}, Fixed: {}",
                  report->total_files, report->issues_found, report->fixed_files);
  return cli_success(std::move(message), std::move(*report));
}

}  // namespace vp::cli
