#pragma once
// How the two built-in tables were made. The personas beyond the few fixed
// rows are drawn with a fixed seed inside the ranges the models expect; the
// willpower grid follows from its formulas. The tool under tools/ writes the
// texts into src/rhythm/data/, which the build embeds; a test checks that the
// embedded texts are exactly what this code produces.

#include <string>

namespace vp::rhythm {

inline constexpr unsigned kPersonaSeed = 20261215;

// archetypes.json: 100 personas, the human persona, 25 grid nodes.
std::string generate_archetypes_text();
// l2_willpower_archetypes.json: "wp_001" to "wp_126".
std::string generate_willpower_text();

}  // namespace vp::rhythm
