/*
 * Answers the page's questions about the operating system and opens addresses and paths through a
 * launcher passed in from outside. Both services are lambdas registered with the shell that choose
 * by command name and report an unknown command as an error. In the opener the checks come before
 * the launcher, so a refused request never reaches it; paths are turned into file addresses last.
 */
#include "shell/webview/system_services.hpp"

#include <sys/utsname.h>

#include <cstdlib>

#include <fmt/format.h>

#include "base/paths.hpp"
#include "shell/webview/builtin_services.hpp"

namespace vp::shell::webview {

std::string file_uri(const std::filesystem::path& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  // The byte is read as unsigned so that c >> 4 stays within 0 to 15; a negative char would index
  // outside hex. A space (0x20) becomes %20, the byte 0xE3 becomes %E3, and slashes stay as they
  // are.
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {}  // namespace

std::optional<std::string> user_locale() {
  // The first variable that is set and not empty decides, even if it names the C locale; later
  // ones are then not asked.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text = value;
    // Cuts off encoding and modifier: "ja_JP.UTF-8" becomes "ja_JP" and, below, "ja-JP". Cutting
    // before the comparison also lets "C.UTF-8" count as C.
    text = text.substr(0, text.find_first_of(".@"));
    if (text == "C" || text == "POSIX") return std::nullopt;
    for (char& c : text) {
      if (c == '_') c = '-';
    }
    return text;
  }
  return std::nullopt;
}

void register_os_service(WebShell& shell) {
  shell.register_service("os", [](const ServiceCall& call) -> Result<Json> {
    utsname names{};
    // If uname fails, arch and version answer "unknown" rather than an error.
    const bool known = ::uname(&names) == 0;
    if (call.command == "platform" || call.command == "os_type") return Json("linux");
    if (call.command == "family") return Json("unix");
    if (call.command == "exe_extension") return Json("");
    if (call.command == "arch") return Json(known ? names.machine : "unknown");
    if (call.command == "version") return Json(known ? names.release : "unknown");
    if (call.command == "locale") {
      const auto locale = user_locale();
      return locale ? Json(*locale) : Json();
    }
    return fail(fmt::format("Command {} not found in the os service", call.command));
  });
}

void register_opener_service(WebShell& shell, Launcher launcher) {
  shell.register_service("opener", [launcher](const ServiceCall& call) -> Result<Json> {
    if (call.command == "open_url") {
      auto url = string_arg(call, "url");
      if (!url) return fail(url.error());
      if (auto allowed = allowed_url(call.permit, *url); !allowed) return fail(allowed.error());
      if (auto opened = launcher(*url); !opened) return fail(opened.error());
      return Json();
    }
    if (call.command == "open_path" || call.command == "reveal_item_in_dir") {
      auto path = string_arg(call, "path");
      if (!path) return fail(path.error());
      std::filesystem::path target = path_from_utf8(*path);
      if (call.command == "open_path") {
        // The path scope is the table's; what may be opened at all is ours.
        auto reached = allowed_path(call.permit, *path, call.shell.path_places());
        if (!reached) return fail(reached.error());
        // From here on the path that allowed_path returned is used, so the next check and the
        // launch concern the same target.
        target = *reached;
      } else {
        target = target.parent_path();
      }
      // Runs after both branches, on the final target: the file itself or the folder around it.
      if (auto openable = openable_path(target); !openable) return fail(openable.error());
      if (auto opened = launcher(file_uri(target)); !opened) return fail(opened.error());
      return Json();
    }
    return fail(fmt::format("Command {} not found in the opener service", call.command));
  });
}

}  // namespace vp::shell::webview
