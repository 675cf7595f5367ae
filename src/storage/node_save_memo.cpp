#include "storage/node_save_memo.hpp"

#include <iterator>
#include <utility>

namespace vp::storage {

namespace fs = std::filesystem;

std::optional<NodeSaveMemo::Known> NodeSaveMemo::find(const fs::path& file) {
  const std::lock_guard lock(mutex_);
  auto it = index_.find(file.native());
  if (it == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->known;
}

void NodeSaveMemo::remember(const fs::path& file, std::string text, Json content) {
  Known known{std::make_shared<const std::string>(std::move(text)),
              std::make_shared<const Json>(std::move(content))};
  // What is dropped is destroyed after the lock is released.
  std::list<Entry> dropped;
  {
    const std::lock_guard lock(mutex_);
    if (auto it = index_.find(file.native()); it != index_.end()) {
      bytes_ -= it->second->known.text->size();
      dropped.splice(dropped.end(), order_, it->second);
      index_.erase(it);
    }
    // A file larger than the whole budget is not worth keeping.
    if (known.text->size() > kMaxBytes) return;
    bytes_ += known.text->size();
    order_.push_front(Entry{file.native(), std::move(known)});
    index_.emplace(order_.front().key, order_.begin());
    while (order_.size() > kMaxEntries || bytes_ > kMaxBytes) {
      auto last = std::prev(order_.end());
      bytes_ -= last->known.text->size();
      index_.erase(last->key);
      dropped.splice(dropped.end(), order_, last);
    }
  }
}

void NodeSaveMemo::forget(const fs::path& file) {
  const std::lock_guard lock(mutex_);
  if (auto it = index_.find(file.native()); it != index_.end()) drop(it->second);
}

std::size_t NodeSaveMemo::size() const {
  const std::lock_guard lock(mutex_);
  return order_.size();
}

void NodeSaveMemo::drop(std::list<Entry>::iterator it) {
  bytes_ -= it->known.text->size();
  index_.erase(it->key);
  order_.erase(it);
}

}  // namespace vp::storage
