/*
 * Offers the updater to the page as a service with commands for checking, downloading and
 * installing. The commands are linked through one shared state: check stores the update it found,
 * download needs that and stores the file's path, and install needs both. A mutex guards these two
 * fields but is not held during network or file work, so the slow steps run on copies.
 */
#include "shell/webview/updater/updater_service.hpp"

#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/paths.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

// The options are filled in before the service is registered and only read from then on; the mutex
// is for `found` and `downloaded`.
struct UpdaterState {
  UpdaterServiceOptions options;
  std::mutex mutex;
  std::optional<UpdateInfo> found;
  std::optional<fs::path> downloaded;
};

Status download(UpdaterState& state, const ServiceCall& call) {
  UpdateInfo update;
  {
    // The update is copied under the lock, so a check running meanwhile cannot change it in
    // mid-download.
    std::lock_guard lock(state.mutex);
    if (!state.found) return fail("No update to download: check for one first");
    update = *state.found;
  }
  if (auto made = create_dirs(state.options.downloads); !made) return made;
  // The version is part of the file name, so downloads of different versions do not overwrite each
  // other.
  const fs::path target = state.options.downloads / ("virako-pennwick-" + update.version);
  const std::string label = call.context.window_label;
  // The length is null because download_update reports no size beforehand.
  call.shell.emit_to(label, kUpdaterProgressEvent,
                     {{"event", "Started"}, {"data", {{"contentLength", nullptr}}}});
  // A failure returns here, so the page then sees "Started" without "Finished" and learns the
  // reason from the command's error.
  if (auto fetched = download_update(state.options.settings, update, target); !fetched) {
    return fetched;
  }
  std::error_code ec;
  const auto size = fs::file_size(target, ec);
  // One progress event covers the whole file, sent after the transfer and the signature check.
  // file_size gives the largest integer on error, so 0 is sent in its place.
  call.shell.emit_to(label, kUpdaterProgressEvent,
                     {{"event", "Progress"}, {"data", {{"chunkLength", ec ? 0 : size}}}});
  call.shell.emit_to(label, kUpdaterProgressEvent, {{"event", "Finished"}});
  // The path is recorded last, so install cannot find a file that has not yet been verified.
  std::lock_guard lock(state.mutex);
  state.downloaded = target;
  return {};
}

Result<Json> install(UpdaterState& state) {
  UpdateInfo update;
  fs::path file;
  {
    std::lock_guard lock(state.mutex);
    if (!state.found || !state.downloaded) return fail("No update to install: download one first");
    update = *state.found;
    file = *state.downloaded;
  }
  auto outcome = install_update(state.options.settings, update, file, state.options.executable);
  if (!outcome) return fail(outcome.error());
  // Installing removes the verified file, so its path is forgotten. When the executable could not
  // be written, the path stays and install can be called again.
  if (outcome->installed) {
    std::lock_guard lock(state.mutex);
    state.downloaded.reset();
  }
  return Json{{"installed", outcome->installed}, {"path", path_to_utf8(outcome->path)}};
}

}  // namespace

UpdaterSettings updater_settings(const AppConfig& config) {
  UpdaterSettings s;
  // The first endpoint is the one used. With none configured the address is empty, which
  // check_for_update refuses as not https.
  s.endpoint = config.updater.endpoints.empty() ? std::string() : config.updater.endpoints.front();
  s.public_key = config.updater.pubkey;
  s.current_version = config.version;
  return s;
}

// The handler holds a shared pointer to the state, which keeps it alive after this function
// returns and common to all calls.
void register_updater_service(WebShell& shell, UpdaterServiceOptions options) {
  auto state = std::make_shared<UpdaterState>();
  state->options = std::move(options);
  shell.register_service("updater", [state](const ServiceCall& call) -> Result<Json> {
    if (call.command == "check") {
      // The folder must exist before the check, because the manifest is first saved there.
      if (auto made = create_dirs(state->options.downloads); !made) return fail(made.error());
      auto found = check_for_update(state->options.settings, state->options.downloads);
      if (!found) return fail(found.error());
      std::lock_guard lock(state->mutex);
      // A finished check replaces the old result, even with none, and drops the earlier download,
      // whose signature belonged to the earlier update. A failed check has returned above and
      // leaves both as they were.
      state->found = *found;
      state->downloaded.reset();
      if (!*found) return Json();
      return Json{{"version", (*found)->version},
                  {"currentVersion", state->options.settings.current_version},
                  {"body", (*found)->notes}};
    }
    if (call.command == "download") {
      if (auto done = download(*state, call); !done) return fail(done.error());
      return Json();
    }
    if (call.command == "install") return install(*state);
    if (call.command == "download_and_install") {
      // A failed download ends the command here, so install never falls back on a file from an
      // earlier one.
      if (auto done = download(*state, call); !done) return fail(done.error());
      return install(*state);
    }
    return fail(fmt::format("Command {} not found in the updater service", call.command));
  });
}

}  // namespace vp::shell::webview
