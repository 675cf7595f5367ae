#pragma once
// Turns an argument the page left out, or a file-system step that failed, into
// the plain error text that travels back to the interface. The texts are shown
// and logged by the interface, so they stay exactly as they are. Pure
// functions: no state, no I/O, no logging.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace vp::commands {

// The result of a file-system step that gives a path (or nothing) or the
// system's error.
template <class T>
using FsResult = std::expected<T, std::error_code>;

// The given bind id, the empty text included; "bind_id is required" when absent.
Result<std::string> require_bind_id(const std::optional<std::string>& bind_id);

// The given parent node id (the empty text stays empty), or "root", the parent
// of a bind's top-level edges, when absent.
std::string parent_or_root(const std::optional<std::string>& parent_id);

// The local folder of an export target "local".
Result<std::string> require_local_path(const std::optional<std::string>& local_path);

// "Failed to canonicalize project path: " followed by the system's error text.
Result<std::filesystem::path> project_path_canonicalize_error(
    FsResult<std::filesystem::path> canonical);

// "Failed to canonicalize source path: " followed by the system's error text.
Result<std::filesystem::path> source_path_canonicalize_error(
    FsResult<std::filesystem::path> canonical);

// The path left after the project folder was taken off its front, or
// "prefix not found" when the path did not start with it.
Result<std::filesystem::path> prefix_not_found_error(std::optional<std::filesystem::path> relative);

// "Failed to create exports directory: " followed by the system's error text.
Status exports_dir_error(FsResult<void> created);

// Every backslash byte becomes "/"; nothing else changes (paths stored in
// asset records use "/" only).
std::string normalize_path_separators(std::string_view text);

// Where `path` lies below `prefix`, compared by whole components, or nothing
// when it does not (the input of prefix_not_found_error).
std::optional<std::filesystem::path> strip_path_prefix(const std::filesystem::path& path,
                                                       const std::filesystem::path& prefix);

}  // namespace vp::commands
