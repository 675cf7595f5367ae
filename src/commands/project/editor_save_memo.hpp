#pragma once
// The document the editor's JSON of each recently saved node of the open
// project was last converted to. The editor saves the chapter being written at
// every pause in typing, most often unchanged, and the conversion costs more
// than the rest of such a save; the same text always converts to the same
// document, so an identical text is not converted again. Whether the node file
// still holds that document stays the broker's question, answered from the
// disk. Bounded like the broker's memo; emptied when the project changes or
// closes.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "storage/node_save_memo.hpp"
#include "storage/shared_document.hpp"

namespace vp::commands::project_cmds {

class EditorSaveMemo {
 public:
  // The document `text` was converted to, when it is the text last converted
  // for node `id` of `project` (the active project's path, none without one).
  std::optional<storage::SharedDocument> find(const std::optional<std::string>& project,
                                              std::string_view id, std::string_view text);
  void remember(const std::optional<std::string>& project, std::string_view id, std::string text,
                storage::SharedDocument document);
  void clear();

 private:
  // Forgets every node when `project` is not the project they belong to.
  void follow(const std::optional<std::string>& project);

  std::mutex mutex_;
  std::optional<std::string> project_;
  storage::NodeSaveMemo documents_;
};

}  // namespace vp::commands::project_cmds
