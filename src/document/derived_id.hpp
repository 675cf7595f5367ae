#pragma once
// Ids derived from text. Where the editor gives a block or a box mark no id,
// the adapter derives one from where it stands in the document instead of
// drawing a random one, so that converting the same editor document twice
// gives the same ids (and so the same stored bytes).

#include <string_view>

#include "base/uuid.hpp"

namespace vp::document {

// A version 8 (custom) UUID computed from the seed: equal seeds give equal
// ids, different seeds practically never do.
Uuid derived_uuid(std::string_view seed);

}  // namespace vp::document
