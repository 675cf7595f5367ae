#pragma once
// Failures travel as values. Most of the core reports a failure as the text the
// user or the interface will see, so the common result carries a plain string.

#include <expected>
#include <string>
#include <utility>

namespace vp {

template <class T>
using Result = std::expected<T, std::string>;

// Status of an operation that yields nothing but may fail.
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace vp
