#pragma once
// The writer's text a save could not put into the project (a full disk, a
// folder gone read-only): kept in the application-data folder the moment the
// save fails, so that neither a later exit nor a crash loses it, and offered
// back when the project is opened next.

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vp::commands::project_cmds {

class RecoveryCopies {
 public:
  using Folder = std::function<Result<std::filesystem::path>()>;
  // The folder of the copies; app_data_dir()/recovery unless a test names one.
  explicit RecoveryCopies(Folder folder = {});

  // Keeps the text of one node of a project, replacing an earlier copy of it.
  Status keep(std::string_view project_root, std::string_view node_id, std::string_view content,
              std::string_view saved_at) const;
  // A save of the node succeeded: the copy this run kept of it is no longer
  // needed. A copy left by an earlier run stays until the writer decides.
  void saved(std::string_view project_root, std::string_view node_id) const;
  // The copies kept for a project, oldest first (then by node): objects with "id", "nodeId",
  // "relPath", "savedAt" and "content" (the editor's JSON text).
  Result<Json> list(std::string_view project_root) const;
  // Removes one copy by the id list gave.
  Status discard(std::string_view project_root, std::string_view id) const;

 private:
  Result<std::filesystem::path> file_of(std::string_view project_root,
                                        std::string_view node_id) const;

  Folder folder_;
  mutable std::mutex mutex_;
  // The copies this run wrote, by file name.
  mutable std::set<std::string> kept_;
};

}  // namespace vp::commands::project_cmds
