#pragma once
// The source and project formats: their names, file-name extensions and the
// document features each can carry.

#include <string>
#include <vector>

#include "document/feature.hpp"

namespace vp::interchange {

class FormatDescriptor {
 public:
  virtual ~FormatDescriptor() = default;
  virtual document::FeatureSet supported_features() const = 0;
  virtual std::string display_name() const = 0;
  virtual std::vector<std::string> extensions() const = 0;
};

class AozoraFormat final : public FormatDescriptor {
 public:
  document::FeatureSet supported_features() const override;
  std::string display_name() const override { return "Aozora Bunko"; }
  std::vector<std::string> extensions() const override { return {"txt"}; }
};

class PlainTextFormat final : public FormatDescriptor {
 public:
  document::FeatureSet supported_features() const override { return {document::Feature::Body}; }
  std::string display_name() const override { return "Plain Text"; }
  std::vector<std::string> extensions() const override { return {"txt"}; }
};

class ProjectFormat final : public FormatDescriptor {
 public:
  document::FeatureSet supported_features() const override {
    return document::project_format_features();
  }
  std::string display_name() const override { return "Virako Pennwick Project"; }
  std::vector<std::string> extensions() const override { return {"vpen", "json"}; }
};

struct FormatInfo {
  std::string id;    // "aozora", "plaintext", "vpen"
  std::string name;  // the display name
  std::vector<std::string> extensions;
  friend bool operator==(const FormatInfo&, const FormatInfo&) = default;
};

// Aozora Bunko, plain text and the project format, in this order.
std::vector<FormatInfo> build_format_registry();

}  // namespace vp::interchange
