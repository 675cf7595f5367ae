#pragma once
// The files outside a project that the page may show because the project's
// own "absolute" asset records name them: a picture the writer added from
// elsewhere, or one moved out of the project, must still show after the
// program starts again, when no dialog has picked it in this run. Nothing
// else outside the project is ever shown, and a named file only while the
// read check of such records allows it (check_absolute_asset_file).

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::assets {

class ProjectAbsoluteAssets {
 public:
  // The canonical file to show for `requested` (an absolute path as the page
  // asks for it), when an "absolute" record of the project at `root` names
  // that path and the read check allows the file for the record's kind; none
  // otherwise. The records are read again only when a record file below
  // "AssetMetadata" or "nodes" was added, removed or rewritten since the last
  // read, or the project is another one. Safe to call from several threads.
  std::optional<std::filesystem::path> file_to_show(const std::filesystem::path& root,
                                                    const std::filesystem::path& requested);

 private:
  // What a record file looked like when the records were read: its path,
  // last write time, size and (where the system has one) file number, which
  // a write that replaces the file always changes.
  struct Stamp {
    std::string file;
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    std::uintmax_t number = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  static std::vector<Stamp> stamps(const std::filesystem::path& root);

  std::mutex mutex_;
  std::optional<std::filesystem::path> root_;  // whose records are held
  std::vector<Stamp> stamps_;
  // Each absolute record's path (lexically normal) and media kind.
  std::vector<std::pair<std::filesystem::path, std::string>> named_;
};

}  // namespace vp::assets
