/*
 * Keeps JSON values in a map behind a shared mutex, so that many readers can run together while a
 * writer has the map to itself. Each method takes the lock once for its whole work, and the
 * readers return copies, so no reference into the map outlives the lock.
 */
#include "workflow/blackboard.hpp"

#include <mutex>
#include <utility>

namespace vp::workflow {

void Blackboard::set(std::string_view key, nlohmann::ordered_json value) {
  // The replaced value is destroyed after the lock is released, so a large
  // value never lengthens the time other writers wait.
  nlohmann::ordered_json replaced;
  {
    std::unique_lock lock(mutex_);
    // The map's transparent comparator searches by string_view directly; a std::string is built
    // only when the key is new.
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      entries_.emplace(std::string(key), std::move(value));
    } else {
      replaced = std::exchange(it->second, std::move(value));
    }
  }
}

std::optional<nlohmann::ordered_json> Blackboard::get(std::string_view key) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    return std::nullopt;
  }
  // The copy is made before the lock is released, so a concurrent set cannot change the value
  // halfway through.
  return it->second;
}

std::optional<bool> Blackboard::get_bool(std::string_view key) const {
  std::shared_lock lock(mutex_);
  auto it = entries_.find(key);
  // The type is tested first because get<bool> throws on any other kind. A caller can't tell a
  // missing key from a value such as 3.
  if (it == entries_.end() || !it->second.is_boolean()) {
    return std::nullopt;
  }
  return it->second.get<bool>();
}

bool Blackboard::contains(std::string_view key) const {
  std::shared_lock lock(mutex_);
  return entries_.find(key) != entries_.end();
}

std::size_t Blackboard::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

std::vector<std::string> Blackboard::keys() const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [key, value] : entries_) {
    out.push_back(key);
  }
  return out;
}

void blackboard_set(Blackboard& board, std::string_view key, nlohmann::ordered_json value) {
  board.set(key, std::move(value));
}

}  // namespace vp::workflow
