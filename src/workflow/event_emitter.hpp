#pragma once
// The one way the workflow talks to the interface. The window shell implements
// it; tests record what is emitted. Everything that holds the "application
// handle" of the workflow holds one of these.

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace vp::workflow {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;

  // Sends the named event with its payload (null for none) to every window.
  // The error is the shell's own text; callers decide whether it matters.
  virtual Status emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

// May be empty: trees and factories built before the shell exists, and most
// tests, run without one.
using AppHandle = std::shared_ptr<EventEmitter>;

}  // namespace vp::workflow
