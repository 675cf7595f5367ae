#pragma once
// Whether handing a file to the desktop's opener would start a program instead
// of showing a document. The asset pane and the page's open service both refuse
// such files, so they share this one list.

#include <filesystem>

namespace vp::platform {

// True for a regular file with an executable bit, and for any file whose name
// ends like a launcher, an installer or a script (in any letter case), whether
// it exists or not.
bool is_program_file(const std::filesystem::path& file);

}  // namespace vp::platform
