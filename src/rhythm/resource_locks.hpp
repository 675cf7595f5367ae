#pragma once
// Named locks created on first use, one holder at a time each, taken with a
// time limit. The activity aggregation holds "db:stats:" + project id so two
// passes over one project's statistics never overlap.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp::rhythm {

class ResourceLockManager;

// Releases its lock when it goes.
class ResourceGuard {
 public:
  ResourceGuard(ResourceGuard&& other) noexcept;
  ResourceGuard& operator=(ResourceGuard&&) = delete;
  ResourceGuard(const ResourceGuard&) = delete;
  ~ResourceGuard();

 private:
  friend class ResourceLockManager;
  struct Slot;
  explicit ResourceGuard(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<Slot> slot_;
};

class ResourceLockManager {
 public:
  // Waits up to `limit` (or until `stop`); fails with
  // "Timeout acquiring lock for resource: <name>".
  Result<ResourceGuard> acquire(std::string_view name, std::chrono::milliseconds limit,
                                const std::stop_token& stop = {});

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ResourceGuard::Slot>, std::less<>> slots_;
};

}  // namespace vp::rhythm
