/*
 * Keeps a recency list of texts and trees, an index from path to list position and a byte total,
 * all changed together under one mutex. An entry that leaves is moved to a second list, where
 * lookups no longer find it but its memory lives on. Calls that empty that list swap it into a
 * local declared before the lock; locals die in reverse order, so the freeing happens after the
 * mutex is released.
 */
#include "storage/node_save_memo.hpp"

#include <iterator>
#include <utility>

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

// About what a value holds on the heap: the value cells, the strings' and the
// containers' storage, and an allocation's bookkeeping for each of them.
std::size_t held_bytes(const Json& value) {
  constexpr std::size_t kPerAllocation = 16;
  switch (value.type()) {
    case Json::value_t::string: {
      const auto& text = value.get_ref<const Json::string_t&>();
      return sizeof(Json::string_t) + kPerAllocation +
             (text.capacity() > 15 ? text.capacity() + 1 + kPerAllocation : 0);
    }
    case Json::value_t::array: {
      const auto& elements = value.get_ref<const Json::array_t&>();
      std::size_t bytes =
          sizeof(Json::array_t) + 2 * kPerAllocation + elements.capacity() * sizeof(Json);
      // The elements' own cells are in the capacity term already, so the recursion adds only what
      // they hold outside them.
      for (const Json& element : elements) bytes += held_bytes(element);
      return bytes;
    }
    case Json::value_t::object: {
      const auto& members = value.get_ref<const Json::object_t&>();
      std::size_t bytes = sizeof(Json::object_t) + 2 * kPerAllocation +
                          members.capacity() * sizeof(Json::object_t::value_type);
      for (const auto& [key, member] : members) {
        if (key.capacity() > 15) bytes += key.capacity() + 1 + kPerAllocation;
        bytes += held_bytes(member);
      }
      return bytes;
    }
    case Json::value_t::binary:
      return sizeof(Json::binary_t) + 2 * kPerAllocation +
             value.get_ref<const Json::binary_t&>().capacity();
    default:
      return 0;
  }
}

}  // namespace

std::optional<NodeSaveMemo::Known> NodeSaveMemo::find(const fs::path& file) {
  const std::lock_guard lock(mutex_);
  auto it = index_.find(file.native());
  if (it == index_.end()) return std::nullopt;
  // Splicing relinks the node without invalidating its iterator, so the index stays correct.
  order_.splice(order_.begin(), order_, it->second);
  // The copy shares ownership: text and tree stay alive while the caller holds it, even once the
  // entry is dropped and released.
  return it->second->known;
}

void NodeSaveMemo::remember(const fs::path& file, std::string text, SharedDocument content,
                            bool laid_out, std::optional<std::size_t> tree_bytes) {
  Known known{std::make_shared<const std::string>(std::move(text)), content.shared(), laid_out};
  const std::size_t bytes =
      known.text->size() + (tree_bytes ? *tree_bytes : held_bytes(*known.content));
  // An earlier batch nobody released is freed here, after the lock.
  std::list<Entry> earlier;
  const std::lock_guard lock(mutex_);
  earlier.swap(dropped_);
  // The old entry goes even if the new one proves too large, since its text is out of date. It
  // also has to leave the index first, as emplace does not replace an existing key.
  if (auto it = index_.find(file.native()); it != index_.end()) drop(it->second);
  // A file larger than the whole budget is not worth keeping.
  if (bytes > kMaxBytes) return;
  // This entry fits the budget alone, so the eviction below stops before it reaches the front.
  bytes_ += bytes;
  order_.push_front(Entry{file.native(), std::move(known), bytes});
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

std::size_t NodeSaveMemo::measure(const Json& content) { return held_bytes(content); }

void NodeSaveMemo::clear() {
  std::list<Entry> entries;
  std::list<Entry> dropped;
  const std::lock_guard lock(mutex_);
  entries.swap(order_);
  dropped.swap(dropped_);
  // The index holds iterators into the list just swapped out, so it must be emptied under the same
  // lock.
  index_.clear();
  bytes_ = 0;
}

std::size_t NodeSaveMemo::size() const {
  const std::lock_guard lock(mutex_);
  return order_.size();
}

// The caller must hold the mutex and pass an iterator into order_. The splice frees nothing, which
// keeps this cheap under the lock.
void NodeSaveMemo::drop(std::list<Entry>::iterator it) {
  bytes_ -= it->bytes;
  index_.erase(it->key);
  dropped_.splice(dropped_.end(), order_, it);
}

}  // namespace vp::storage
