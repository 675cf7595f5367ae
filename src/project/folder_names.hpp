#pragma once
// The names of the files and folders of a project folder. The records that
// live in them and the layout code that creates them both need these, so they
// stand apart from either.

namespace vp::project {

inline constexpr const char* kProjectFileName = "project.json.vpen";
inline constexpr const char* kNodesDir = "nodes";
inline constexpr const char* kBindsDir = "binds";
inline constexpr const char* kAssetMetadataDir = "AssetMetadata";
inline constexpr const char* kResourcesDir = "resources";
inline constexpr const char* kConfigDir = "config";
inline constexpr const char* kExportsDir = "exports";
inline constexpr const char* kUiStateFileName = "ui_state.json";
inline constexpr const char* kSoftwareId = "virako-pennwick";
inline constexpr const char* kMainBindName = "Main Bind";

}  // namespace vp::project
