/*
 * Turns each dialog request into a JSON payload for the page and keeps the caller's callback until
 * the page answers or a newer dialog takes its place. show parks the request in the single pending
 * slot and emits the payload; list and answer, reached through serve_command, then work against
 * that slot. Both pass paths through permitted and go on with the canonical path it hands back.
 * One mutex guards the slot and the id counter, and the disk is read without holding it.
 */
#include "shell/webview/page_dialogs.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/paths.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

const char* kind_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::Open:
      return "open";
    case DialogKind::Save:
      return "save";
    case DialogKind::Message:
      return "message";
    case DialogKind::Ask:
      return "ask";
    case DialogKind::Confirm:
      return "confirm";
  }
  // Reached by a value that none of the cases names; it is shown as a plain message.
  return "message";
}

Json request_payload(std::uint64_t id, const DialogRequest& r) {
  Json filters = Json::array();
  for (const auto& f : r.filters)
    filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return {{"id", id},
          {"kind", kind_name(r.kind)},
          {"title", r.title},
          {"message", r.message},
          {"level", r.level},
          {"okLabel", r.ok_label},
          {"cancelLabel", r.cancel_label},
          {"directory", r.directory},
          {"multiple", r.multiple},
          {"filters", std::move(filters)},
          {"defaultPath", r.default_path}};
}

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // UTF-8 bytes above 127 become where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Whether a file name passes the dialog's filters ("*" and no filter pass all).
bool passes(const std::vector<DialogFilter>& filters, const fs::path& name) {
  if (filters.empty()) return true;
  // The extension is the last one, dot included: "project.json.vpen" gives ".vpen", which matches
  // "vpen" or "VPEN" but not "json.vpen". A name without an extension gives an empty text, so only
  // "*" or an empty filter list lets it pass.
  const std::string ext = lower(path_to_utf8(name.extension()));
  for (const auto& filter : filters) {
    for (const auto& wanted : filter.extensions) {
      if (wanted == "*" || ext == "." + lower(wanted)) return true;
    }
  }
  return false;
}

}  // namespace

PageDialogs::PageDialogs(ChooserEmit emit, HomeFolder home)
    : emit_(std::move(emit)), home_(std::move(home)) {}

void PageDialogs::show(DialogRequest request, DialogDone done) {
  std::optional<Pending> cancelled;
  Json payload;
  // Copied now, because the request is moved into the slot before emit_ needs the label.
  std::string label = request.window_label;
  {
    std::lock_guard lock(mutex_);
    cancelled = std::exchange(pending_, std::nullopt);
    const std::uint64_t id = next_id_++;
    // The payload has to be built before the next line moves the request away.
    payload = request_payload(id, request);
    pending_ = Pending{id, std::move(request), std::move(done)};
  }
  // Both callbacks run after the lock is released, so that they may call back into this object
  // without deadlocking on the mutex. The new dialog is already in the slot by then, so a page
  // that answers at once finds it.
  if (cancelled) cancelled->done(DialogAnswer{});
  emit_(label, payload);
}

std::optional<Result<Json>> PageDialogs::serve_command(const ServiceCall& call) {
  // nullopt says that the command is not one of the chooser's, which differs from a failed Result.
  if (call.command != "chooser_list" && call.command != "chooser_answer") return std::nullopt;
  const auto picked = call.shell.path_places().picked;
  return call.command == "chooser_list" ? list(call.args, picked) : answer(call.args, picked);
}

std::optional<fs::path> PageDialogs::permitted(const fs::path& path,
                                               const std::vector<fs::path>& picked) const {
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  // Links and ".." are resolved before the comparison, and the last parts need not exist, so that
  // a save dialog can name a new file.
  const fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> places = picked;
  if (home_) {
    if (auto home = home_()) places.push_back(*home);
  }
  for (const auto& place : places) {
    const fs::path root = fs::weakly_canonical(place, ec);
    // A place that cannot be resolved is passed over, and the next one is tried.
    if (!ec && is_within(root, real)) return real;
  }
  return std::nullopt;
}

Result<Json> PageDialogs::list(const Json& args, const std::vector<fs::path>& picked) const {
  std::optional<fs::path> home = home_ ? home_() : std::nullopt;
  fs::path folder;
  // A missing, empty or non-text `path` means the home folder.
  if (args.is_object() && args.contains("path") && args["path"].is_string() &&
      !args["path"].get<std::string>().empty()) {
    folder = path_from_utf8(args["path"].get<std::string>());
  } else if (home) {
    folder = *home;
  } else {
    return fail("There is no home folder to list");
  }
  auto real = permitted(folder, picked);
  if (!real)
    return fail(
        fmt::format("The folder {} is outside the places a dialog may show", quoted_path(folder)));
  std::error_code ec;
  if (!fs::is_directory(*real, ec)) {
    return fail(fmt::format("The folder {} does not exist", quoted_path(*real)));
  }
  std::vector<DialogFilter> filters;
  bool folders_only = false;
  {
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    // The filters are copied under the lock, so the disk can be read without it. With no dialog
    // pending the listing is unfiltered.
    if (pending_) {
      filters = pending_->request.filters;
      folders_only = pending_->request.kind == DialogKind::Open && pending_->request.directory;
    }
  }
  std::vector<std::pair<std::string, bool>> entries;
  // An iteration error ends the loop and stays in ec, which is checked after it; a half-read
  // folder is reported as a failure rather than returned short.
  for (fs::directory_iterator it(*real, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = path_to_utf8(it->path().filename());
    if (name.empty() || name.front() == '.') continue;
    // A separate error code keeps one unreadable entry from ending the whole listing.
    std::error_code kind_ec;
    const bool directory = it->is_directory(kind_ec);
    if (kind_ec) continue;
    // Folders skip the filters, so that the user can still walk down to a matching file.
    if (!directory && (folders_only || !it->is_regular_file(kind_ec) ||
                       !passes(filters, it->path().filename()))) {
      continue;
    }
    entries.emplace_back(name, directory);
  }
  if (ec) {
    return fail(
        fmt::format("The folder {} cannot be listed: {}", quoted_path(*real), ec.message()));
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    // Folders come first, then names in byte order: folder "b", file "A", file "a".
    return a.second != b.second ? a.second : a.first < b.first;
  });
  Json listed = Json::array();
  for (auto& [name, directory] : entries)
    listed.push_back({{"name", name}, {"directory", directory}});
  const fs::path parent = real->parent_path();
  // The parent is null at the file-system root, which is its own parent, and where going up would
  // leave the permitted places, as in the home folder when nothing above it was picked.
  const bool can_go_up = parent != *real && permitted(parent, picked).has_value();
  return Json{{"path", path_to_utf8(*real)},
              {"parent", can_go_up ? Json(path_to_utf8(parent)) : Json(nullptr)},
              {"entries", std::move(listed)}};
}

Result<Json> PageDialogs::answer(const Json& args, const std::vector<fs::path>& picked) {
  if (!args.is_object() || !args.contains("id") || !args["id"].is_number_unsigned()) {
    return fail("invalid args `id` for command `chooser_answer`: expected a dialog id");
  }
  const std::uint64_t id = args["id"].get<std::uint64_t>();
  std::optional<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    // A late answer to a cancelled dialog carries an old id and is refused, so it cannot end the
    // newer one.
    if (!pending_ || pending_->id != id) return fail(fmt::format("No dialog {} is open", id));
    pending = std::move(pending_);
    // Moving from an optional leaves it engaged, so the slot is emptied explicitly. From here a
    // second answer with the same id finds no dialog.
    pending_.reset();
  }
  DialogAnswer answer;
  answer.accepted = args.value("accepted", false);
  const DialogRequest& request = pending->request;
  if (args.contains("paths") && args["paths"].is_array()) {
    for (const Json& p : args["paths"]) {
      if (!p.is_string()) continue;
      const fs::path chosen = path_from_utf8(p.get<std::string>());
      auto real = permitted(chosen, picked);
      std::error_code ec;
      bool fits = real.has_value();
      if (fits && request.kind == DialogKind::Open) {
        fits = request.directory ? fs::is_directory(*real, ec) : fs::is_regular_file(*real, ec);
      } else if (fits && request.kind == DialogKind::Save) {
        // A save may name an existing file or a new one, but not a folder, and the folder around
        // it has to exist.
        fits = fs::is_directory(real->parent_path(), ec) && !fs::is_directory(*real, ec);
      }
      if (!fits) {
        // The dialog stays open for a better answer.
        std::lock_guard lock(mutex_);
        // The slot may have been filled by a newer dialog while the paths were checked; then this
        // one ends with an empty answer instead of pushing the newer one out.
        if (!pending_)
          pending_ = std::move(pending);
        else
          pending->done(DialogAnswer{});
        return fail(fmt::format("The dialog cannot answer {}", quoted_path(chosen)));
      }
      answer.paths.push_back(*real);
      // Without `multiple` the first accepted path is the answer, and the rest are not looked at.
      if (!request.multiple) break;
    }
  }
  // An answer without paths arrives here too; that is how the page cancels an open or save dialog.
  pending->done(std::move(answer));
  return Json();
}

}  // namespace vp::shell::webview
