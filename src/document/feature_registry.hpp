#pragma once
// The feature registry: every text feature of the document model with its
// Japanese label and description, and whether a source format supports it.

#include <string>
#include <vector>

#include "base/json.hpp"
#include "document/feature.hpp"

namespace vp::document {

struct FeatureInfo {
  Feature key = Feature::Body;
  std::string label;
  std::string description;
  bool supported = false;

  friend bool operator==(const FeatureInfo&, const FeatureInfo&) = default;
};

// Exactly 25 rows in feature order; `supported` tells whether the row's
// feature is in `features`.
std::vector<FeatureInfo> build_feature_registry(FeatureSet features);

// The rows as the interface receives them: an array of objects with "key",
// "label", "description" and "supported", in this order.
Json feature_registry_to_json(const std::vector<FeatureInfo>& rows);

}  // namespace vp::document
