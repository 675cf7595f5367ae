#pragma once
// The editor action catalogue: the groups and actions from which the page
// builds its editor toolbar and bubble menu. Built from constants on every
// call; the page resolves the label keys in its own message tables.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace vp::app::state {

// "en" for "en" and any text that starts with it; "ja" for everything else,
// no locale included.
std::string normalize_catalog_locale(const std::optional<std::string>& locale);

// The catalogue {locale, groups, items} for an already normalised locale,
// the items sorted by id.
Json editor_action_catalog(std::string_view locale);

}  // namespace vp::app::state
