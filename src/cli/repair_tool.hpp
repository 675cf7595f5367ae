#pragma once
// The repair tool: the data checks of the storage layer over one part of a
// project, with a report of every file looked at. Every check only reads, so
// `--check` and a plain run give the same report and `fixed_files` stays 0.

#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "cli/cli_reports.hpp"
#include "cli/cli_result.hpp"
#include "cli/cli_types.hpp"

namespace vp::cli {

inline constexpr const char* kRepairNeedsTarget =
    "Please specify a target to repair/check (project, node, nodes, settings, all).";

// The project folder a target names by its place: the path itself for
// project, settings and all; the folder above the nodes folder for node; the
// folder above PATH for nodes. Relative paths are taken from the current
// folder. None for a node file with no folder two levels up. Nothing on disk is
// looked at.
std::optional<std::filesystem::path> repair_project_folder(const RepairTarget& target);

// The folder whose lock the tool takes: the target's project folder when it
// holds "project.json.vpen", otherwise, for node and nodes targets, the nearest
// folder above the path that does (a node file deeper down the nodes folder).
// None when no such folder exists, so no ".lock" is made outside a project.
std::optional<std::filesystem::path> repair_lock_folder(const RepairTarget& target);

Result<CliResult<storage::RepairReport>> cli_repair(bool check,
                                                    const std::optional<RepairTarget>& target);

}  // namespace vp::cli
