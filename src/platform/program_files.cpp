/*
 * Judges a file first by its mode on disk and then by its extension, so a name can still count
 * when the file is missing or cannot be examined.
 */
#include "platform/program_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace vp::platform {

namespace {

// Entries must be lower case with the leading dot, since the extension is lowered before the
// search.
constexpr std::array<std::string_view, 25> kLauncherExtensions = {
    ".desktop", ".sh",         ".bash", ".run",     ".bin", ".appimage", ".jar", ".exe", ".msi",
    ".bat",     ".cmd",        ".com",  ".ps1",     ".vbs", ".py",       ".pl",  ".rb",  ".deb",
    ".rpm",     ".flatpakref", ".snap", ".command", ".app", ".scr",      ".lnk"};

}  // namespace

bool is_program_file(const std::filesystem::path& file) {
  struct stat info {};
  // stat follows links, so a link to an executable counts; S_ISREG keeps out folders, whose
  // execute bits mean entry.
  if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
    return true;
  }
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kLauncherExtensions.begin(), kLauncherExtensions.end(), extension) !=
         kLauncherExtensions.end();
}

}  // namespace vp::platform
