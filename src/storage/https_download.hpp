#pragma once
// One HTTPS GET into a file, for the import of a web asset into the project.
//
// Only "https" is spoken, also after a redirect: a redirect to plain HTTP or to
// any other scheme is refused. The body is streamed into the target file
// (never held whole in memory) and the download fails as soon as it grows past
// the size limit. Certificates are checked as the TLS library does by default;
// `ca_file` adds trust anchors (a test's throw-away certificate).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.hpp"

namespace vp::storage {

struct DownloadSettings {
  // For the whole request, redirects and body included.
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
  // Large enough for long videos; a larger body is refused.
  std::uint64_t max_bytes = std::uint64_t{4} << 30;
  std::optional<std::filesystem::path> ca_file;
  int max_redirects = 10;
};

// Fetches `url` into `target` (created or truncated). Failures:
//   "Failed to download asset: {cause}"        no connection, TLS, time-out,
//                                               refused redirect, too large
//   "Failed to download asset: HTTP {code} {reason}"  a status outside 200-299
//   "Failed to read download body: {cause}"    the body broke off
// On failure `target` may hold a partial body; the caller removes it.
Status download_https(const std::string& url, const std::filesystem::path& target,
                      const DownloadSettings& settings, const std::stop_token& stop = {});

// "Not Found" for 404 and so on; "<unknown status code>" for a code without a
// standard reason phrase.
std::string http_reason_phrase(long status);

// The certificate-authority file that every https download of the program
// (web assets and updates alike) is checked against, when the environment
// names one in VIRAKO_PENNWICK_TRUSTED_CA: a test server's throw-away
// authority. Unset or empty, the TLS library's own trust holds.
inline constexpr const char* kTrustedCaVariable = "VIRAKO_PENNWICK_TRUSTED_CA";
std::optional<std::filesystem::path> trusted_ca_from_environment();

}  // namespace vp::storage
