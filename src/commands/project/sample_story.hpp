#pragma once
// The sample project's story, carried inside the program: a title line, nine
// chapters (a heading, then paragraph lines indented by one ideographic space)
// and a closing mark.

#include <string>

namespace vp::commands {

std::string sample_story_text();

}  // namespace vp::commands
