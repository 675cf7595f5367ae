#pragma once
// The default route of the adapter's warnings (internal to the module).

#include "document/tiptap_adapter.hpp"

namespace vp::document {

class LoggedWarnings final : public AdapterWarnings {
 public:
  void warn(logging::LogLevel level, logging::LogCode code, std::string_view message) override;
};

}  // namespace vp::document
