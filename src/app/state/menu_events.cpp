/*
 * Turns the id of a chosen menu item into its action: an event for the page, a native dialog, an
 * opened folder or address, or a new place for the main window. The handler at the end compares
 * ids in turn and passes the services to one small function. Dialog actions finish in
 * continuations that hold their own copies of what they use, because an answer may come after the
 * handler has returned. Both clearing actions look for an open sample project before removing
 * anything, since its folder lies inside the temporary folder. Layout items scale a table of
 * fractions to the monitor's work area.
 */
#include "app/state/menu_events.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/hooks/dialog_callbacks.hpp"
#include "app/state/app_menu.hpp"
#include "app/state/recent_projects.hpp"
#include "base/json.hpp"
#include "base/paths.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

namespace vp::app::state {

namespace {

namespace fs = std::filesystem;
using logging::LogCode;
using logging::LogLevel;

// One layout as shares of the work area: left and top are offsets from its corner, width and
// height are sizes, with 1.0 meaning the full extent.
struct Fractions {
  std::string_view id;
  double left, top, width, height;
};

// The position in this table is the index that layout_template_index returns and
// compute_layout_template takes, so reordering rows changes what a stored index means. Each row
// keeps offset plus size at or below 1.0, which keeps an unenlarged window inside the area.
constexpr std::array<Fractions, kLayoutTemplateCount> kTemplates{{
    {"template-center", 0.15, 0.15, 0.7, 0.7},
    {"template-left", 0.0, 0.0, 0.5, 1.0},
    {"template-right", 0.5, 0.0, 0.5, 1.0},
    {"template-tl", 0.0, 0.0, 0.5, 0.5},
    {"template-tr", 0.5, 0.0, 0.5, 0.5},
    {"template-bl", 0.0, 0.5, 0.5, 0.5},
    {"template-br", 0.5, 0.5, 0.5, 0.5},
}};

// Cuts the product down to whole pixels rather than rounding: 1919 × 0.5 = 959.5 gives 959. The
// result is never larger than total.
std::uint32_t scaled_size(std::uint32_t total, double fraction) {
  const double product = static_cast<double>(total) * fraction;
  // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
  // becomes 0 first. The clamp then brings the value into the unsigned 32-bit range for the cast.
  double clamped = std::isnan(product) ? 0.0 : product;
  clamped = std::clamp(clamped, 0.0, 4294967295.0);
  return std::min(static_cast<std::uint32_t>(clamped), total);
}

// The signed counterpart of scaled_size, for distances that are added to a coordinate. It clamps
// to the int32 range before the cast, and a negative fraction would give a negative offset.
std::int32_t scaled_offset(std::uint32_t total, double fraction) {
  const double product = static_cast<double>(total) * fraction;
  if (std::isnan(product)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(product, lo, hi));
}

// Signed 32-bit sums that wrap as the window system's coordinates do.
std::int32_t add32(std::int32_t a, std::int64_t b) {
  // The sum is formed in 64 bits, where a 32-bit value plus an unsigned 32-bit size cannot
  // overflow; the cast to unsigned then keeps the low 32 bits.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) + b));
}

std::string lang_of(const MenuEventServices& s) {
  return s.lang ? lifecycle::current_lang(*s.lang) : std::string(lifecycle::kDefaultLang);
}

void emit(const MenuEventServices& s, std::string_view event, const Json& payload) {
  if (s.app) (void)s.app->emit(event, payload);
}

// Both labels are set by the caller because they are translated together with the text.
shell::webview::DialogRequest confirm(std::string title, std::string message, std::string ok,
                                      std::string cancel) {
  shell::webview::DialogRequest request;
  request.kind = shell::webview::DialogKind::Confirm;
  request.title = std::move(title);
  request.message = std::move(message);
  request.ok_label = std::move(ok);
  request.cancel_label = std::move(cancel);
  return request;
}

// Only a path still on the list opens: an id is no way to open any folder.
void open_recent(const MenuEventServices& s, std::string_view path) {
  if (!s.recent || !is_recent_project(*s.recent, path)) return;
  emit(s, hooks::kLoadProjectEvent, Json(std::string(path)));
}

// The continuation keeps only the app handle, not all the services. An answer without paths is
// passed on as an empty optional, so the callback decides what a cancelled choice means.
void new_project(const MenuEventServices& s) {
  if (!s.dialogs) return;
  shell::webview::DialogRequest request;
  request.kind = shell::webview::DialogKind::Open;
  request.directory = true;
  s.dialogs->show(std::move(request), [app = s.app](shell::webview::DialogAnswer answer) {
    if (!app) return;
    std::optional<fs::path> folder;
    if (!answer.paths.empty()) folder = answer.paths.front();
    hooks::new_project_dialog_callback(app, folder);
  });
}

// Works like new_project, but picks a file and limits the choice with the project filter.
void open_project(const MenuEventServices& s) {
  if (!s.dialogs) return;
  shell::webview::DialogRequest request;
  request.kind = shell::webview::DialogKind::Open;
  request.filters.push_back(
      {std::string(hooks::kProjectFilterName), {std::string(hooks::kProjectFilterExtension)}});
  s.dialogs->show(std::move(request), [app = s.app](shell::webview::DialogAnswer answer) {
    if (!app) return;
    std::optional<fs::path> file;
    if (!answer.paths.empty()) file = answer.paths.front();
    hooks::open_project_dialog_callback(app, file);
  });
}

std::optional<fs::path> open_sample(const MenuEventServices& s) {
  return s.open_sample_folder ? s.open_sample_folder() : std::nullopt;
}

bool sample_open(const MenuEventServices& s) { return open_sample(s).has_value(); }

// Removes the temporary folder's content through the shared hook, sparing `keep` when one is
// given. A folder that cannot be resolved is logged, if there is a writer, and nothing is removed.
void clear_temp_folder_now(const MenuEventServices& s, const fs::path& keep = {}) {
  if (!s.app_temp_dir) return;
  auto folder = s.app_temp_dir();
  if (!folder) {
    if (s.log)
      s.log(LogLevel::Error, LogCode::AppIoError,
            "Failed to remove temp directory: " + folder.error());
    return;
  }
  // The hook gets a usable writer in either case: the services' own one, or the process-wide
  // writer when that is empty.
  hooks::clear_temp_folder(*folder, s.log ? s.log : workflow::process_log_writer(), keep);
}

// The sample project's folder lies inside the temporary folder; removing it
// under the open project would pull the project away from the editor. True
// when the writer was told so instead.
bool refused_for_open_sample(const MenuEventServices& s) {
  // The dialog service is used below without a check, so callers must have tested s.dialogs first.
  if (!sample_open(s)) return false;
  s.dialogs->show(sample_project_open_dialog(lang_of(s)), [](shell::webview::DialogAnswer) {});
  return true;
}

// The sample project is checked before the question too, so the user is not asked to confirm
// something that would then be refused.
void clear_temp_data(const MenuEventServices& s) {
  if (!s.dialogs || refused_for_open_sample(s)) return;
  // Asked again once confirmed: the sample may have opened meanwhile.
  s.dialogs->show(clear_temp_data_dialog(lang_of(s)), [s](shell::webview::DialogAnswer answer) {
    if (!answer.accepted || refused_for_open_sample(s)) return;
    clear_temp_folder_now(s);
  });
}

void clear_data(const MenuEventServices& s) {
  if (!s.dialogs) return;
  s.dialogs->show(clear_data_dialog(lang_of(s)), [s](shell::webview::DialogAnswer answer) {
    // Without the app there could be no restart, so this returns before anything is deleted.
    if (!answer.accepted || !s.app) return;
    // Settings files go first and the restart comes last. The lambda copies the services because
    // it may run from a second dialog's continuation, after this one has ended.
    const auto restart = [s] {
      if (s.app_data_dir) {
        if (auto data = s.app_data_dir()) clear_interface_settings(*data);
      }
      hooks::clear_data_callback(s.app, true);
    };
    // The open sample project stays (the editor works in it); the rest of the
    // temporary data goes, and the writer is told what was kept.
    const std::optional<fs::path> sample = open_sample(s);
    // Without an open sample project the kept path is empty, the same value clear_temp_data uses
    // by default.
    clear_temp_folder_now(s, sample.value_or(fs::path()));
    // With a sample project open, the settings removal and the restart wait until the notice is
    // answered; which answer it is makes no difference.
    if (!sample) return restart();
    s.dialogs->show(sample_project_kept_dialog(lang_of(s)),
                    [restart](shell::webview::DialogAnswer) { restart(); });
  });
}

void open_address(const MenuEventServices& s, const std::string& address) {
  if (s.open_address) (void)s.open_address(address);
}

void open_log_folder(const MenuEventServices& s) {
  if (!s.app_log_dir || !s.open_folder) return;
  if (auto folder = s.app_log_dir()) (void)s.open_folder(path_to_utf8(*folder));
}

// Unlike open_log_folder, this logs both a folder that cannot be resolved and one that cannot be
// opened.
void open_data_folder(const MenuEventServices& s) {
  auto log = [&s](std::string message) {
    if (s.log) s.log(LogLevel::Error, LogCode::AppFolderOpenFailed, message);
  };
  // A missing resolver is turned into a failed result, so it takes the same logged path as a
  // resolver that fails.
  auto folder = s.app_data_dir ? s.app_data_dir() : Result<fs::path>(fail("no path resolver"));
  if (!folder) return log("Could not resolve app data directory");
  if (!s.open_folder) return;
  if (auto opened = s.open_folder(path_to_utf8(*folder)); !opened) {
    log("Failed to open app data folder: " + opened.error());
  }
}

// The work area is asked for on each use, so the placement follows the monitor the window is on
// now.
void apply_template(const MenuEventServices& s, std::size_t index) {
  if (!s.main_work_area || !s.place_main) return;
  auto area = s.main_work_area();
  if (!area) return;
  s.place_main(compute_layout_template(*area, index, s.main_minimum));
}

}  // namespace

std::optional<std::size_t> layout_template_index(std::string_view id) {
  for (std::size_t i = 0; i < kTemplates.size(); ++i) {
    if (kTemplates[i].id == id) return i;
  }
  return std::nullopt;
}

// Example: "template-br" on 1400x900 with minimum 800x600 scales to 700x450 at 700,450 and grows
// to 800x600. The right edge would be 1500 and the bottom 1050, so the window moves back to
// 600,300.
WindowPlacement compute_layout_template(const WorkArea& area, std::size_t index,
                                        MinimumSize minimum) {
  // at() throws std::out_of_range for an index outside the table.
  const Fractions& f = kTemplates.at(index);
  WindowPlacement out;
  // The order matters: the minimum is applied first and the area's size last, so on a screen
  // smaller than the minimum the area wins.
  out.width = std::min(std::max(scaled_size(area.width, f.width), minimum.width), area.width);
  out.height = std::min(std::max(scaled_size(area.height, f.height), minimum.height), area.height);
  out.x = add32(area.x, scaled_offset(area.width, f.left));
  out.y = add32(area.y, scaled_offset(area.height, f.top));
  const std::int32_t right = add32(area.x, area.width);
  const std::int32_t bottom = add32(area.y, area.height);
  // The width is widened to 64 bits before it is negated, because negating an unsigned 32-bit
  // value would wrap to a large positive number.
  if (add32(out.x, out.width) > right) out.x = add32(right, -std::int64_t{out.width});
  if (add32(out.y, out.height) > bottom) out.y = add32(bottom, -std::int64_t{out.height});
  return out;
}

// The returned view points into `id`, so it is valid only as long as the caller's text. The prefix
// alone counts as no path.
std::optional<std::string_view> recent_item_path(std::string_view id) {
  if (!id.starts_with(kRecentItemPrefix) || id.size() == kRecentItemPrefix.size()) {
    return std::nullopt;
  }
  return id.substr(kRecentItemPrefix.size());
}

shell::webview::DialogRequest clear_temp_data_dialog(std::string_view lang) {
  if (lang == "ja") {
    return confirm("一時データの削除",
                   "一時フォルダに保存されたアセットの複製データをすべて削除しますか？", "削除",
                   "キャンセル");
  }
  return confirm("Clear Temporary Data",
                 "Are you sure you want to clear all replicated asset files from the temporary "
                 "directory?",
                 "Delete", "Cancel");
}

shell::webview::DialogRequest clear_data_dialog(std::string_view lang) {
  if (lang == "ja") {
    return confirm("データの消去と再起動",
                   "設定、キャッシュ、およびすべての一時データを消去しますか？\n\n"
                   "注意：実行するとアプリが自動的に再起動されます。予期せぬ不具合を防ぐため、"
                   "重要な作業が保存されていることを確認してください。",
                   "消去して再起動", "キャンセル");
  }
  return confirm("Clear Data & Restart",
                 "Are you sure you want to clear all settings, cache, and temporary data?\n\n"
                 "Warning: The app will restart automatically. Please ensure your work is saved "
                 "to avoid any unexpected issues.",
                 "Clear and Restart", "Cancel");
}

// Only title and message are set; the button labels stay empty, as this is a notice and not a
// question.
shell::webview::DialogRequest sample_project_open_dialog(std::string_view lang) {
  shell::webview::DialogRequest request;
  request.kind = shell::webview::DialogKind::Message;
  if (lang == "ja") {
    request.title = "一時データの削除";
    request.message =
        "サンプルプロジェクトが開いているため、一時データは削除されませんでした。"
        "プロジェクトを閉じてからもう一度お試しください。";
  } else {
    request.title = "Clear Temporary Data";
    request.message =
        "The sample project is open, so the temporary data was not cleared. Close the project "
        "and try again.";
  }
  return request;
}

shell::webview::DialogRequest sample_project_kept_dialog(std::string_view lang) {
  shell::webview::DialogRequest request;
  request.kind = shell::webview::DialogKind::Message;
  if (lang == "ja") {
    request.title = "データの消去と再起動";
    request.message =
        "サンプルプロジェクトが開いているため、そのフォルダは一時データに残しました。"
        "そのほかのデータはすべて消去しました。";
  } else {
    request.title = "Clear Data & Restart";
    request.message =
        "The sample project is open, so its folder was kept in the temporary data. Everything "
        "else was cleared.";
  }
  return request;
}

// Looks only at the folder's direct entries and reports no errors. A folder that cannot be read
// ends the loop at once.
void clear_interface_settings(const fs::path& app_data) {
  std::error_code ec;
  for (fs::directory_iterator it(app_data, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& file = it->path();
    const std::string name = path_to_utf8(file.filename());
    // The recent-project list is also a .json file, so it has to be excluded by name.
    if (name == kRecentProjectsFile || file.extension() != ".json") continue;
    // A separate error code keeps a failure on one file from ending the loop, which stops on `ec`.
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    fs::remove(file, type_ec);
  }
}

// Ids must match exactly, including case. Fixed ids come first, then the layout table, then the
// recent-project prefix; an id that matches none of them does nothing.
void handle_menu_event(const MenuEventServices& s, std::string_view id) {
  if (id == "new-project") return new_project(s);
  if (id == "new-sample-project") return emit(s, "load-sample-project", Json());
  if (id == "open-project") return open_project(s);
  if (id == "clear-temp-data") return clear_temp_data(s);
  if (id == "clear-data") return clear_data(s);
  if (id == "show-system-log") return open_log_folder(s);
  if (id == "open-terms") return open_address(s, s.terms_address);
  if (id == "open-privacy-policy") return emit(s, "open-privacy-policy", Json());
  if (id == "open-support") return open_address(s, s.support_address);
  if (id == "open-credits") return emit(s, "open-credits", Json());
  if (id == "debug-fsm-ui") return emit(s, "open-debug-fsm", Json());
  if (id == "debug-legal-manager") return emit(s, "open-debug-legal", Json());
  if (id == "open-db-folder") return open_data_folder(s);
  if (auto index = layout_template_index(id)) return apply_template(s, *index);
  if (auto path = recent_item_path(id)) return open_recent(s, *path);
}

}  // namespace vp::app::state
