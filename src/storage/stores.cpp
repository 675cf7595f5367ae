/*
 * Builds a project's three store handles over one shared root and gives their operations the
 * locked path they start from. Each Sitter makes a NodeSaveMemo of its own, so the root is the
 * state the three share.
 */
#include "storage/stores.hpp"

#include <memory>
#include <utility>

#include "storage/node_save_memo.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

Sitter::Sitter(std::shared_ptr<ProjectRoot> root)
    : root_(std::move(root)), node_memo_(std::make_shared<NodeSaveMemo>()) {}

Result<Sitter::RootAccess> Sitter::open_root() const {
  auto guard = root_->read();
  if (!guard) return fail(std::move(guard.error()));
  if (!guard->get()) return fail(std::string(kNoActiveProjectPath));
  // Copied while `guard` still holds the lock; the return below moves the guard away.
  std::filesystem::path path = *guard->get();
  return RootAccess{std::move(*guard), std::move(path)};
}

namespace {

ProjectStores make_set(std::optional<std::filesystem::path> folder) {
  auto root = std::make_shared<ProjectRoot>(std::move(folder));
  return ProjectStores{std::make_shared<Sitter>(root), std::make_shared<Sitter>(root),
                       std::make_shared<Sitter>(root)};
}

}  // namespace

ProjectStores create_project_stores() { return make_set(std::nullopt); }

ProjectStores create_project_stores_at(std::filesystem::path folder) {
  return make_set(std::move(folder));
}

}  // namespace vp::storage
