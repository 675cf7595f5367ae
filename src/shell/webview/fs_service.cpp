/*
 * Registers the "fs" service, a single handler behind all of the page's file commands. Each call
 * takes the same way: the "path" argument is read, allowed_path checks it against the call's
 * permit and the shell's places, and run picks the command by its name. Only the path that
 * allowed_path returned goes on to run, not the text the page sent. Failures come back as error
 * texts for the page.
 */
#include "shell/webview/fs_service.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "shell/webview/builtin_services.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

// What the page may read as one text: far above any settings or notes file.
constexpr std::uint64_t kMaxTextBytes = std::uint64_t{64} << 20;

// A missing key counts as false, and so do arguments that are no object: the first test keeps
// value() from being called on them.
bool flag(const ServiceCall& call, const char* key) {
  return call.args.is_object() && call.args.value(key, false);
}

// Whether the path is one of the allowed folders themselves, which the page
// may look into but never remove.
bool is_allowed_root(const fs::path& path, const PathPlaces& places) {
  // Each root is resolved before the comparison, because an unresolved spelling of the same folder
  // would not equal `path`. A root that is not set is empty and matches nothing.
  std::error_code ec;
  auto same = [&](const fs::path& root) {
    return !root.empty() && fs::weakly_canonical(root, ec) == path;
  };
  return same(places.app_data) || std::any_of(places.picked.begin(), places.picked.end(), same);
}

Result<Json> run(const ServiceCall& call, const fs::path& path) {
  const std::string shown = quoted_path(path);
  std::error_code ec;
  const std::string_view c = call.command;
  if (c == "exists") return Json(fs::exists(path, ec));
  if (c == "mkdir") {
    if (flag(call, "recursive")) {
      if (auto made = create_dirs(path); !made) return fail(made.error());
    } else if (!fs::create_directory(path, ec) || ec) {
      // create_directory returns false without an error when the folder is already there, so an
      // empty `ec` here means just that case.
      return fail(fmt::format("Failed to create the folder {}: {}", shown,
                              ec ? ec.message() : "it exists already"));
    }
    return Json();
  }
  if (c == "read_dir") {
    auto entries = walk_dir(path, {.recursive = false, .on_error = WalkErrors::Stop});
    if (!entries) return fail(entries.error());
    Json out = Json::array();
    for (const WalkEntry& e : *entries) {
      // The type is that of a link's target, so a link to a folder has both isDirectory and
      // isSymlink set.
      out.push_back({{"name", path_to_utf8(e.relative)},
                     {"isDirectory", e.target_type == fs::file_type::directory},
                     {"isFile", e.target_type == fs::file_type::regular},
                     {"isSymlink", e.is_link()}});
    }
    return out;
  }
  if (c == "read_text_file") {
    auto bytes = read_file(path, kMaxTextBytes);
    if (!bytes) return fail(bytes.error());
    if (!is_valid_utf8(*bytes)) return fail(fmt::format("{} is no UTF-8 text", shown));
    return Json(std::move(*bytes));
  }
  if (c == "write_text_file") {
    auto contents = string_arg(call, "contents");
    if (!contents) return fail(contents.error());
    if (auto written = write_file_atomic(path, *contents); !written) return fail(written.error());
    return Json();
  }
  if (c == "remove") {
    if (is_allowed_root(path, call.shell.path_places())) {
      return fail(fmt::format("{} is an allowed folder itself and is not removed", shown));
    }
    // remove and remove_all report no error for a missing path, so without this test such a call
    // would look like a success. symlink_status does not follow links, so a link whose target is
    // gone still counts as existing.
    if (!fs::exists(fs::symlink_status(path, ec))) {
      return fail(fmt::format("{} does not exist", shown));
    }
    if (flag(call, "recursive")) {
      fs::remove_all(path, ec);
    } else {
      fs::remove(path, ec);
    }
    if (ec) return fail(fmt::format("Failed to remove {}: {}", shown, ec.message()));
    return Json();
  }
  return fail(fmt::format("Command {} not found in the fs service", call.command));
}

}  // namespace

void register_fs_service(WebShell& shell) {
  shell.register_service("fs", [](const ServiceCall& call) -> Result<Json> {
    auto given = string_arg(call, "path");
    if (!given) return fail(given.error());
    auto path = allowed_path(call.permit, *given, call.shell.path_places());
    if (!path) return fail(path.error());
    return run(call, *path);
  });
}

}  // namespace vp::shell::webview
