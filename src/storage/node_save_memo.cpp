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

void NodeSaveMemo::remember(const fs::path& file, std::string text, SharedDocument content,
                            bool laid_out) {
  Known known{std::make_shared<const std::string>(std::move(text)), content.shared(), laid_out};
  // An earlier batch nobody released is freed here, after the lock.
  std::list<Entry> earlier;
  const std::lock_guard lock(mutex_);
  earlier.swap(dropped_);
  if (auto it = index_.find(file.native()); it != index_.end()) drop(it->second);
  // A file larger than the whole budget is not worth keeping.
  if (known.text->size() > kMaxBytes) return;
  bytes_ += known.text->size();
  order_.push_front(Entry{file.native(), std::move(known)});
  index_.emplace(order_.front().key, order_.begin());
  while (order_.size() > kMaxEntries || bytes_ > kMaxBytes) drop(std::prev(order_.end()));
}

void NodeSaveMemo::forget(const fs::path& file) {
  std::list<Entry> earlier;
  const std::lock_guard lock(mutex_);
  earlier.swap(dropped_);
  if (auto it = index_.find(file.native()); it != index_.end()) drop(it->second);
}

void NodeSaveMemo::release_dropped() {
  std::list<Entry> dropped;
  const std::lock_guard lock(mutex_);
  dropped.swap(dropped_);
}

void NodeSaveMemo::release_in_background(const fs::path& file) {
  std::list<Entry> garbage;
  {
    const std::lock_guard lock(mutex_);
    if (auto it = index_.find(file.native()); it != index_.end()) drop(it->second);
    garbage.swap(dropped_);
  }
  if (garbage.empty()) return;
  const std::lock_guard lock(garbage_mutex_);
  garbage_.splice(garbage_.end(), garbage);
  if (!releaser_.joinable()) {
    releaser_ = std::jthread([this](const std::stop_token& stop) {
      std::unique_lock lock(garbage_mutex_);
      while (garbage_changed_.wait(lock, stop, [this] { return !garbage_.empty(); })) {
        std::list<Entry> batch;
        batch.swap(garbage_);
        freeing_ = true;
        lock.unlock();
        batch.clear();
        lock.lock();
        freeing_ = false;
        garbage_changed_.notify_all();
      }
    });
  }
  garbage_changed_.notify_all();
}

void NodeSaveMemo::wait_released() {
  std::unique_lock lock(garbage_mutex_);
  garbage_changed_.wait(lock, [this] { return garbage_.empty() && !freeing_; });
}

void NodeSaveMemo::clear() {
  std::list<Entry> entries;
  std::list<Entry> dropped;
  const std::lock_guard lock(mutex_);
  entries.swap(order_);
  dropped.swap(dropped_);
  index_.clear();
  bytes_ = 0;
}

std::size_t NodeSaveMemo::size() const {
  const std::lock_guard lock(mutex_);
  return order_.size();
}

void NodeSaveMemo::drop(std::list<Entry>::iterator it) {
  bytes_ -= it->known.text->size();
  index_.erase(it->key);
  dropped_.splice(dropped_.end(), order_, it);
}

}  // namespace vp::storage
