#pragma once
// Writing a parsed book into a project folder: one node file, asset record and
// virtual node per section, in one new bind that nests the nodes by heading
// level, and the colophon in "endofbook.json".

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "interchange/import/imported_document.hpp"

namespace vp::interchange {

struct PersistedBook {
  std::string bind_id;
  std::string node_id;  // the first virtual node
};

struct ImportHooks {
  // Called once each file is written and synced (its folder may not be yet),
  // from the writing threads; tests end the process there to cut an import
  // short.
  std::function<void(const std::filesystem::path&)> after_file;
};

// Writes the book into `project_dir` (created with its missing parents). The
// document's own title names the bind, else `fallback_title`. The import is
// whole or nothing: when any write fails, what this call wrote is removed
// again and folders it created are removed when empty, and the error is the
// operating system's text. The node files come first, then their asset
// records, then the bind that lists them, each group synced before the next,
// so a process killed on the way leaves only files that no bind lists (the
// integrity scan's "unlisted"). The callers hold the project's lock.
Result<PersistedBook> persist_imported_document(const std::filesystem::path& project_dir,
                                                const ImportedDocument& document,
                                                const std::string& fallback_title,
                                                const ImportHooks& hooks = {});

// The book as a new project at `target` (missing, or an empty folder, which is
// replaced), named `title`: built in a folder of its own beside the target
// (".<name>.<hex>.importing", holding that folder's project lock), every file
// synced, then renamed into place, so the project appears whole or not at
// all. Building folders left beside it by imports that were cut short (for
// any target) are removed first; one whose lock is held (an import still
// running, in any process) is left alone, and so is an empty one (an import
// that has made its folder and not yet locked it).
Result<PersistedBook> persist_as_new_project(const std::filesystem::path& target,
                                             const ImportedDocument& document,
                                             const std::string& title,
                                             const ImportHooks& hooks = {});

// Removes the abandoned building folders in the folder of `target` (see
// above); answers those removed.
std::vector<std::filesystem::path> remove_abandoned_imports(const std::filesystem::path& target);

// The same beside each of `projects` (each folder that holds one, once): the
// start-up's sweep over the folders where the writer keeps books, so that an
// import cut short is cleared even when no import goes there again.
std::vector<std::filesystem::path> remove_abandoned_imports_beside(
    const std::vector<std::filesystem::path>& projects);

// The rank of a parent's child numbered `index` (from 0) among those the
// import gives it.
std::string next_child_rank(std::size_t index);

}  // namespace vp::interchange
