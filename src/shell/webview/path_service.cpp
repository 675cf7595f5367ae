/*
 * Answers the page's path commands by working on text with std::filesystem::path, and maps folder
 * names to real folders. register_path_service installs one handler that branches on the command:
 * join and resolve read a list of texts, resolve_directory goes through known_directory, and the
 * remaining commands share a single `path` argument with its trailing slashes removed. Paths cross
 * the boundary as UTF-8, and a request without an answer returns a failure that quotes the input.
 */
#include "shell/webview/path_service.hpp"

#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "base/paths.hpp"
#include "platform/known_folders.hpp"
#include "shell/webview/builtin_services.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

std::string text(const fs::path& path) { return path_to_utf8(path); }

// A path's text without the separators that end it ("/" stays "/").
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

Result<std::vector<std::string>> path_list(const ServiceCall& call) {
  const std::string refusal = fmt::format(
      "invalid args `paths` for command `{}`: expected a list of strings", call.command);
  if (!call.args.is_object() || !call.args.contains("paths") || !call.args["paths"].is_array()) {
    return fail(refusal);
  }
  std::vector<std::string> out;
  for (const Json& item : call.args["paths"]) {
    // One item of another type refuses the whole list; dropping it would silently give a different
    // path.
    if (!item.is_string()) return fail(refusal);
    out.push_back(item.get<std::string>());
  }
  return out;
}

fs::path joined(const std::vector<std::string>& parts) {
  fs::path out;
  for (const std::string& part : parts) {
    // Appending an empty part would only add a trailing separator, so it is passed over.
    if (part.empty()) continue;
    out /= path_from_utf8(part);  // an absolute part starts afresh
  }
  return out;
}

// The user's folder of one kind: $XDG_<KIND>_DIR when it is absolute, else
// the customary folder in the home folder.
Result<fs::path> user_folder(const char* variable, const char* folder) {
  // Only a value that starts with "/" counts; an unset, empty or relative one falls through to the
  // home folder.
  if (const char* set = std::getenv(variable); set != nullptr && *set == '/') return fs::path(set);
  auto home = platform::home_dir();
  if (!home) return fail(home.error());
  return *home / folder;
}

}  // namespace

Result<fs::path> known_directory(std::string_view name, const fs::path& app_data) {
  // The three names share one folder. An empty app_data means that it was not set, and is refused
  // so that no relative path such as "logs" comes out.
  if (name == "appData" || name == "appConfig" || name == "appLocalData") {
    if (app_data.empty()) return fail("The application-data folder is not known");
    return app_data;
  }
  if (name == "appLog") {
    if (app_data.empty()) return fail("The application-data folder is not known");
    return app_data / "logs";
  }
  if (name == "appTemp") return platform::app_temp_dir();
  if (name == "temp") return platform::temp_dir();
  if (name == "home") return platform::home_dir();
  if (name == "document") return user_folder("XDG_DOCUMENTS_DIR", "Documents");
  if (name == "download") return user_folder("XDG_DOWNLOAD_DIR", "Downloads");
  if (name == "picture") return user_folder("XDG_PICTURES_DIR", "Pictures");
  if (name == "video") return user_folder("XDG_VIDEOS_DIR", "Videos");
  return fail(fmt::format("Unknown folder `{}`", name));
}

void register_path_service(WebShell& shell) {
  shell.register_service("path", [](const ServiceCall& call) -> Result<Json> {
    const std::string_view c = call.command;
    if (c == "join" || c == "resolve") {
      auto parts = path_list(call);
      if (!parts) return fail(parts.error());
      fs::path out = joined(*parts);
      // Only a relative result needs the working folder: "/x" with "y/../z" is already absolute
      // and becomes "/x/z".
      if (c == "resolve" && !out.is_absolute()) {
        std::error_code ec;
        out = fs::current_path(ec) / out;
        // The error is checked after the join; out is not used when the working folder could not
        // be read.
        if (ec) return fail("The working folder is not known: " + ec.message());
      }
      // Joining nothing, or only empty parts, gives "." rather than an empty text.
      return Json(text(normalize_lexically(out.empty() ? fs::path(".") : out)));
    }
    if (c == "resolve_directory") {
      auto name = string_arg(call, "directory");
      if (!name) return fail(name.error());
      auto folder = known_directory(*name, call.shell.path_places().app_data);
      if (!folder) return fail(folder.error());
      // `path` is optional here and names something below the folder, such as "settings.json".
      const std::string below = call.args.value("path", "");
      return Json(
          text(normalize_lexically(below.empty() ? *folder : *folder / path_from_utf8(below))));
    }
    auto given = string_arg(call, "path");
    if (!given) return fail(given.error());
    // With its slash kept, "/a/b/" would have an empty file name and "/a/b" as its parent; without
    // it basename gives "b" and dirname "/a".
    const fs::path path = path_from_utf8(without_trailing_slash(*given));
    if (c == "normalize") return Json(given->empty() ? "." : text(normalize_lexically(path)));
    if (c == "is_absolute") return Json(path.is_absolute());
    if (c == "dirname") {
      const fs::path parent = path.parent_path();
      // A bare name such as "chapter.txt" has no parent part and fails, while "/" is its own
      // parent and is returned.
      if (parent.empty()) return fail(fmt::format("`{}` has no parent folder", *given));
      return Json(text(parent));
    }
    if (c == "basename") {
      std::string name = text(path.filename());
      if (name.empty() || name == "/") return fail(fmt::format("`{}` has no file name", *given));
      const std::string ext = call.args.value("ext", "");
      // The name has to be longer than `ext`, so that something is left: "chapter.txt" with ".txt"
      // gives "chapter", but ".txt" with ".txt" stays whole.
      if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
        name.resize(name.size() - ext.size());
      }
      return Json(name);
    }
    if (c == "extname") {
      const std::string ext = text(path.extension());
      // Fewer than two characters means no dot at all, as in "README", or a dot with nothing after
      // it, as in "name.".
      if (ext.size() < 2) return fail(fmt::format("`{}` has no extension", *given));
      return Json(ext.substr(1));
    }
    return fail(fmt::format("Command {} not found in the path service", call.command));
  });
}

}  // namespace vp::shell::webview
