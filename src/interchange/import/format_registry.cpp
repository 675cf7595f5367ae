/*
 * Turns the format descriptors into plain records a caller can keep: build_format_registry asks
 * each descriptor for its name and extensions, and format_id derives the id from that name.
 */
#include "interchange/import/format_registry.hpp"

#include <memory>

namespace vp::interchange {

using document::Feature;

document::FeatureSet AozoraFormat::supported_features() const {
  return {Feature::Body,      Feature::Heading,     Feature::Ruby,      Feature::Image,
          Feature::Note,      Feature::Indentation, Feature::Gaiji,     Feature::Kaeriten,
          Feature::Alignment, Feature::Warichu,     Feature::PageBreak, Feature::Rule};
}

namespace {

// Matches the display names letter for letter, so a name changed in its descriptor but not here
// yields "unknown".
std::string format_id(const std::string& display_name) {
  if (display_name == "Plain Text") return "plaintext";
  if (display_name == "Virako Pennwick Project") return "vpen";
  if (display_name == "Aozora Bunko") return "aozora";
  return "unknown";
}

}  // namespace

std::vector<FormatInfo> build_format_registry() {
  const AozoraFormat aozora;
  const PlainTextFormat plain;
  const ProjectFormat project;
  std::vector<FormatInfo> out;
  // The casts give the braced list one element type, which its deduction needs.
  for (const FormatDescriptor* d :
       {static_cast<const FormatDescriptor*>(&aozora), static_cast<const FormatDescriptor*>(&plain),
        static_cast<const FormatDescriptor*>(&project)}) {
    out.push_back({format_id(d->display_name()), d->display_name(), d->extensions()});
  }
  return out;
}

}  // namespace vp::interchange
