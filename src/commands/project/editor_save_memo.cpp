/*
 * Remembers, by node id within one project, an editor text and the document it became, so that
 * find can answer a repeated text. Both find and remember go through follow first, which empties
 * the memo when the project differs.
 */
#include "commands/project/editor_save_memo.hpp"

#include <utility>

namespace vp::commands::project_cmds {

std::optional<storage::SharedDocument> EditorSaveMemo::find(
    const std::optional<std::string>& project, std::string_view id, std::string_view text) {
  std::optional<storage::NodeSaveMemo::Known> known;
  {
    const std::lock_guard lock(mutex_);
    follow(project);
    known = documents_.find(std::string(id));
  }
  // Compared after the lock is released, so a long text does not hold up other callers.
  if (!known || *known->text != text) return std::nullopt;
  return storage::SharedDocument(known->content);
}

void EditorSaveMemo::remember(const std::optional<std::string>& project, std::string_view id,
                              std::string text, storage::SharedDocument document) {
  const std::lock_guard lock(mutex_);
  follow(project);
  documents_.remember(std::string(id), std::move(text), std::move(document));
}

void EditorSaveMemo::clear() {
  const std::lock_guard lock(mutex_);
  documents_.clear();
  project_.reset();
}

// Callers already hold mutex_; locking it again here would deadlock.
void EditorSaveMemo::follow(const std::optional<std::string>& project) {
  if (project == project_) return;
  documents_.clear();
  project_ = project;
}

}  // namespace vp::commands::project_cmds
