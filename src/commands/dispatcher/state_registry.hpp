#pragma once
// The shared states of the windowed application, one value per type. The
// application shell creates each component once and puts it here; commands and
// tasks find it by its type. The registry holds shared handles, so a component
// may also keep its own handle to a state it was given.

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

#include <fmt/format.h>

#include "base/result.hpp"

namespace vp::commands {

class StateRegistry {
 public:
  // A second value of a type already held is refused, naming the type: the
  // shell treats that as a broken start-up.
  template <class T>
  Status put(std::shared_ptr<T> value, std::string_view type_name) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) return fail(fmt::format("state `{}` is registered twice", type_name));
    it->second = std::move(value);
    return {};
  }

  // The held value of type T, or null.
  template <class T>
  std::shared_ptr<T> find() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::any_cast<std::shared_ptr<T>>(it->second);
  }

  bool contains(std::type_index type) const {
    std::lock_guard lock(mutex_);
    return values_.contains(type);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::any> values_;
};

}  // namespace vp::commands
