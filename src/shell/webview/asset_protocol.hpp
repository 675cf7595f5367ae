#pragma once
// The asset protocol: local files shown in the page (a project's pictures and
// videos) by an address of their own, "asset://localhost/<path>" in the
// window and "/asset/<path>?token=…" on loopback. Only files inside the
// allowed roots are served: what the user picked in a dialog, the
// application-data folder, and the folders the application allows while it
// runs (the open project); and outside them the files the open project's
// own records name, when the application says so for that one path. Anything
// else is refused with 403, whether it exists or not, so the page cannot
// probe the disk through it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/webview/permission_table.hpp"

namespace vp::shell::webview {

inline constexpr std::string_view kAssetScheme = "asset";

struct AssetAnswer {
  int status = 200;  // 200, 403 or 404
  std::filesystem::path file;
  std::string content_type;
  std::string error;
};

// The roots a request may reach: the picked paths, the application-data
// folder and the extra roots.
std::vector<std::filesystem::path> asset_roots(const PathPlaces& places,
                                               const std::vector<std::filesystem::path>& extra);

// The file an asset request names (its path already percent-decoded: the
// absolute path of the file), checked against the roots; a picked file is a
// root of itself only.
AssetAnswer resolve_asset(std::string_view decoded_path,
                          const std::vector<std::filesystem::path>& roots);

// The answer that serves `file` (already checked by the caller).
AssetAnswer asset_file_answer(std::filesystem::path file);

}  // namespace vp::shell::webview
