#pragma once
// The updater: reads the update manifest from the configured HTTPS endpoint
// ("{{target}}" and "{{arch}}" replaced), and downloads the update it names
// only over HTTPS, keeping it only when its minisign signature holds against
// the configured key. A missing or bad signature, or an address that is not
// https, is refused.
//
// The manifest: {"version", "notes"?, "pub_date"?, "url", "signature"} or the
// same per platform under "platforms" keyed "<target>-<arch>"; "signature" is
// the text of the ".minisig" file (or that text in Base64).

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "shell/webview/app_config.hpp"

namespace vp::shell::webview {

struct UpdateInfo {
  std::string version;
  std::string notes;
  std::string url;
  std::string signature;  // the ".minisig" text
};

struct UpdaterSettings {
  std::string endpoint;    // with {{target}} and {{arch}}
  std::string public_key;  // the minisign public-key file, Base64 as configured
  std::string current_version;
  std::optional<std::filesystem::path> ca_file;  // extra trust anchors (tests)
};

std::string update_target();  // "linux"
std::string update_arch();    // "x86_64", "aarch64", ...

// The newer update, or none when the manifest's version is not newer.
Result<std::optional<UpdateInfo>> check_for_update(const UpdaterSettings& settings,
                                                   const std::filesystem::path& scratch);

// Downloads the update into `target` and checks its signature; on any failure
// nothing is left at `target`.
Status download_update(const UpdaterSettings& settings, const UpdateInfo& update,
                       const std::filesystem::path& target);

// Where an installed update went: the executable it replaced, or, when the
// executable's folder cannot be written, the verified file the user may
// install by hand.
struct InstallOutcome {
  bool installed = false;
  std::filesystem::path path;
};

// Checks the signature of the downloaded file once more (an unverified file
// is never installed) and replaces `executable` with it atomically: a
// temporary file beside it, flushed, renamed over it, its mode kept (0755 for
// a new one). The verified file goes once it is installed.
Result<InstallOutcome> install_update(const UpdaterSettings& settings, const UpdateInfo& update,
                                      const std::filesystem::path& verified,
                                      const std::filesystem::path& executable);

// Whether `a` is a newer semantic version than `b` (build metadata ignored).
bool version_newer(std::string_view a, std::string_view b);

}  // namespace vp::shell::webview
