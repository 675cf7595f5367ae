/*
 * Hands out one exclusive, time-limited lock per name. The manager's mutex covers just the lookup
 * in the map, while the wait runs on the slot's own mutex, so waiting for one name does not block
 * callers of another. Guard and map share ownership of the slot.
 */
#include "rhythm/resource_locks.hpp"

#include <utility>

namespace vp::rhythm {

struct ResourceGuard::Slot {
  std::mutex mutex;
  std::condition_variable_any free;
  bool held = false;
};

// The moved-from guard is left with a null slot, so its destructor releases nothing.
ResourceGuard::ResourceGuard(ResourceGuard&& other) noexcept : slot_(std::move(other.slot_)) {}

ResourceGuard::~ResourceGuard() {
  if (!slot_) return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->held = false;
  }
  slot_->free.notify_one();
}

Result<ResourceGuard> ResourceLockManager::acquire(std::string_view name,
                                                   std::chrono::milliseconds limit,
                                                   const std::stop_token& stop) {
  std::shared_ptr<ResourceGuard::Slot> slot;
  {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(name);
    if (it == slots_.end()) {
      it = slots_.emplace(std::string(name), std::make_shared<ResourceGuard::Slot>()).first;
    }
    slot = it->second;
  }
  std::unique_lock lock(slot->mutex);
  // A stop that arrives while the slot is still held also yields false, and so the same timeout
  // error.
  const bool got = slot->free.wait_for(lock, stop, limit, [&] { return !slot->held; });
  if (!got) return fail("Timeout acquiring lock for resource: " + std::string(name));
  slot->held = true;
  return ResourceGuard(std::move(slot));
}

}  // namespace vp::rhythm
