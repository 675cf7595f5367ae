/*
 * Finds, fetches and installs a signed update. check_for_update turns the manifest into an
 * UpdateInfo, download_update fetches the file that info names and keeps it once its signature
 * holds, and install_update verifies the file again before writing it over the executable. The
 * steps share no state: the caller carries the UpdateInfo and the paths from one to the next.
 * Failures come back as Result errors whose text tells a refusal from a failed transfer.
 */
#include "shell/webview/updater/updater.hpp"

#include <sys/utsname.h>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "shell/webview/updater/minisign.hpp"
#include "storage/https_download.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

bool is_https(std::string_view url) { return url.starts_with("https://"); }

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would be found at each position and the loop would
// not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A missing field, a field of another type and a non-object all give an empty string, so callers
// have one case to test.
std::string text_field(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string()
             ? object[key].get<std::string>()
             : std::string();
}

// The numbers and the pre-release part of a version.
struct Version {
  std::vector<unsigned long long> numbers;
  std::string pre;
};

// "v1.2.0-beta.1+7" becomes the numbers 1, 2, 0 and the pre-release "beta.1". Build metadata is
// cut before the dash is looked for, or the dash in "1.0.0+a-b" would start a pre-release.
Version split(std::string_view text) {
  Version v;
  if (text.starts_with('v')) text.remove_prefix(1);
  text = text.substr(0, text.find('+'));
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) v.pre = std::string(text.substr(dash + 1));
  text = text.substr(0, dash);
  while (!text.empty()) {
    const std::size_t dot = text.find('.');
    // strtoull needs a terminated string, which a view does not promise, hence the copy. A part
    // without leading digits counts as 0.
    v.numbers.push_back(std::strtoull(std::string(text.substr(0, dot)).c_str(), nullptr, 10));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Three numbers on both sides make the comparison fair: "1.2" becomes 1, 2, 0 and equals
  // "1.2.0".
  v.numbers.resize(3);
  return v;
}

}  // namespace

std::string update_target() { return "linux"; }

// The machine name is asked of the running kernel, and becomes part of the manifest address and of
// the platform key.
std::string update_arch() {
  utsname names{};
  if (::uname(&names) != 0) return "unknown";
  return names.machine;
}

bool version_newer(std::string_view a, std::string_view b) {
  const Version va = split(a);
  const Version vb = split(b);
  // Vectors compare element by element as numbers, so 0.10.0 is above 0.9.0. The pre-release
  // counts only when all three numbers agree.
  if (va.numbers != vb.numbers) return va.numbers > vb.numbers;
  if (va.pre.empty() != vb.pre.empty()) return va.pre.empty();  // a release beats its pre-release
  return va.pre > vb.pre;
}

// Nothing newer is a success holding an empty optional; errors are kept for a failed fetch or an
// unusable manifest. The signature is carried along here but not yet checked, since that needs the
// file itself.
Result<std::optional<UpdateInfo>> check_for_update(const UpdaterSettings& settings,
                                                   const fs::path& scratch) {
  std::string url = settings.endpoint;
  replace_all(url, "{{target}}", update_target());
  replace_all(url, "{{arch}}", update_arch());
  // The test comes after the placeholders are filled in, so it judges the address that is really
  // requested.
  if (!is_https(url))
    return fail(fmt::format("Update check refused: `{}` is not an https address", url));
  storage::DownloadSettings download;
  // The manifest gets its own limits, 1048576 bytes and 30 seconds; download_update leaves both at
  // their defaults.
  download.max_bytes = 1 << 20;
  download.timeout = std::chrono::seconds(30);
  download.ca_file = settings.ca_file;
  const fs::path file = scratch / "update-manifest.json";
  auto fetched = storage::download_https(url, file, download);
  // A fetch error is passed on as if reading had failed, so both cases share the cleanup and the
  // report below.
  auto text = fetched ? read_file(file) : Result<std::string>(fail(fetched.error()));
  std::error_code ignored;
  // The scratch file goes before the result is looked at, so it is removed after success and
  // failure alike. A failed removal does not fail the check.
  fs::remove(file, ignored);
  if (!text) return fail("Update check failed: " + text.error());
  auto manifest = json::parse(*text);
  if (!manifest || !manifest->is_object()) {
    return fail("Update check failed: the manifest is no JSON object" +
                (manifest ? std::string() : ": " + manifest.error()));
  }
  UpdateInfo info;
  info.version = text_field(*manifest, "version");
  info.notes = text_field(*manifest, "notes");
  // A flat manifest is its own entry. With "platforms", the entry is the object under a key such
  // as "linux-x86_64", while version and notes still come from the top level.
  Json entry = *manifest;
  if (manifest->contains("platforms")) {
    const std::string key = update_target() + "-" + update_arch();
    const Json& platforms = (*manifest)["platforms"];
    if (!platforms.is_object() || !platforms.contains(key)) {
      return fail(fmt::format("Update check failed: the manifest has no update for {}", key));
    }
    entry = platforms[key];
  }
  info.url = text_field(entry, "url");
  info.signature = text_field(entry, "signature");
  // The leading "v" is left out for this test alone; info.version keeps it, and version_newer
  // skips it by itself.
  if (!is_semantic_version(info.version.starts_with('v') ? info.version.substr(1) : info.version)) {
    return fail(fmt::format("Update check failed: `{}` is no version", info.version));
  }
  if (info.signature.empty()) return fail("Update refused: the manifest carries no signature");
  if (!is_https(info.url)) {
    return fail(fmt::format("Update refused: `{}` is not an https address", info.url));
  }
  // Text that does not start like a signature file is tried as Base64. If it does not decode it
  // stays as it is, and verify_minisign judges it at download.
  if (!info.signature.starts_with("untrusted comment:")) {
    auto decoded = decode_base64(info.signature);
    if (decoded) info.signature = std::move(*decoded);
  }
  // The comparison comes last, so a manifest without a signature or with a plain http address is
  // an error even when its version is old.
  if (!version_newer(info.version, settings.current_version)) return std::optional<UpdateInfo>();
  return std::optional<UpdateInfo>(std::move(info));
}

// The bytes go to a ".part" file first and reach `target` by a rename after the signature holds,
// so unverified bytes are not written under the final name. The whole file is read into memory for
// the check.
Status download_update(const UpdaterSettings& settings, const UpdateInfo& update,
                       const fs::path& target) {
  // The tests of check_for_update are repeated, so this function does not depend on where `update`
  // came from.
  if (!is_https(update.url)) {
    return fail(fmt::format("Update refused: `{}` is not an https address", update.url));
  }
  if (update.signature.empty()) return fail("Update refused: the update carries no signature");
  // Decoding the key before the transfer lets a bad configuration fail without any download.
  auto key = decode_base64(settings.public_key);
  if (!key) return fail("Update refused: the configured update key is no Base64 text");
  storage::DownloadSettings download;
  download.ca_file = settings.ca_file;
  // concat adds to the file name, so "app.new" gives "app.new.part" in the same folder, and the
  // rename need not cross file systems.
  const fs::path partial = fs::path(target).concat(".part");
  std::error_code ignored;
  auto fetched = storage::download_https(update.url, partial, download);
  auto bytes = fetched ? read_file(partial) : Result<std::string>(fail(fetched.error()));
  if (!bytes) {
    fs::remove(partial, ignored);
    return fail("Update download failed: " + bytes.error());
  }
  if (auto verified = verify_minisign(*key, update.signature, *bytes); !verified) {
    fs::remove(partial, ignored);
    return fail("Update refused: " + verified.error());
  }
  fs::rename(partial, target, ignored);
  // Here the error code does count: without the rename there is no file at `target` to report.
  if (ignored) {
    fs::remove(partial, ignored);
    return fail("Update download failed: the verified file cannot be moved into place");
  }
  return {};
}

// The file is read once, and the buffer that passed the check is the one written. A change to the
// file on disk after the read therefore cannot reach the executable.
Result<InstallOutcome> install_update(const UpdaterSettings& settings, const UpdateInfo& update,
                                      const fs::path& verified, const fs::path& executable) {
  auto key = decode_base64(settings.public_key);
  if (!key) return fail("Update refused: the configured update key is no Base64 text");
  auto bytes = read_file(verified);
  if (!bytes) return fail("Update install failed: " + bytes.error());
  if (auto checked = verify_minisign(*key, update.signature, *bytes); !checked) {
    return fail("Update refused: " + checked.error());
  }
  std::error_code ec;
  // This must be asked before the write, since afterwards the executable exists in either case.
  const bool existed = fs::exists(executable, ec);
  // A failed write is still a successful Result, with `installed` false and the path of the
  // verified file, which is kept. Callers must read `installed` and not just test for an error.
  if (auto written = write_file_atomic(executable, *bytes); !written) {
    // A system-wide installation: the user installs the verified file.
    return InstallOutcome{false, verified};
  }
  if (!existed) {
    fs::permissions(executable, fs::perms(0755), fs::perm_options::replace, ec);
  }
  // The update is in place by now, so a failed removal is ignored.
  fs::remove(verified, ec);
  return InstallOutcome{true, executable};
}

}  // namespace vp::shell::webview
