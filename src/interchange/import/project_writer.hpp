#pragma once
// Writing a parsed book into a project folder: one node file, asset record and
// virtual node per section, in one new bind that nests the nodes by heading
// level, and the colophon in "endofbook.json".

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "interchange/import/imported_document.hpp"

namespace vp::interchange {

struct PersistedBook {
  std::string bind_id;
  std::string node_id;  // the first virtual node
};

// Writes the book into `project_dir` (created with its missing parents). The
// document's own title names the bind, else `fallback_title`. The import is
// whole or nothing: when any write fails, what this call wrote is removed
// again and folders it created are removed when empty, and the error is the
// operating system's text. The callers hold the project's lock.
Result<PersistedBook> persist_imported_document(const std::filesystem::path& project_dir,
                                                const ImportedDocument& document,
                                                const std::string& fallback_title);

// The rank of a parent's next child after `previous` (none for the first).
std::string next_child_rank(const std::string* previous);

}  // namespace vp::interchange
