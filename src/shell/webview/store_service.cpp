/*
 * Runs the page's store commands against JSON objects held in memory and backed by one file each.
 * A command resolves its path inside the folder, takes the one mutex, has the store opened (from
 * memory, else from disk) and then reads or changes it. The helpers open and write take no lock
 * themselves and rely on run holding it. Changes reach memory for good only once the file is
 * written, so a failed save leaves the two in step.
 */
#include "shell/webview/store_service.hpp"

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "base/paths.hpp"
#include "base/set_aside.hpp"

namespace vp::shell::webview {

namespace fs = std::filesystem;

namespace {

Result<std::string> text_arg(const Json& args, std::string_view command, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return fail(fmt::format("invalid args `{}` for command `{}`: expected a string", key, command));
  }
  return args[key].get<std::string>();
}

}  // namespace

KeyValueStores::KeyValueStores(fs::path folder) : folder_(std::move(folder)) {}

// The pointer leads into stores_, whose map nodes stay put when others are added; it holds until
// the entry is erased. A missing file gives an empty object and is not created here.
Result<Json*> KeyValueStores::open(const fs::path& file) {
  if (auto it = stores_.find(file); it != stores_.end()) return &it->second;
  Json values = Json::object();
  std::error_code ec;
  if (fs::exists(file, ec)) {
    auto text = read_file(file);
    if (!text)
      return fail(fmt::format("Failed to read the store {}: {}", path_to_utf8(file), text.error()));
    auto parsed = json::parse(*text);
    if (parsed && parsed->is_object()) {
      values = std::move(*parsed);
    } else {
      // Refusing the file for good would keep every later save from
      // working; the damaged copy is kept beside it instead.
      auto aside = set_damaged_file_aside(file, std::chrono::system_clock::now());
      if (!aside) {
        // The parser's message is added only if parsing failed: `[1, 2` has one, while `[1, 2]`
        // parses well and is merely no object.
        return fail(fmt::format("The store {} is no JSON object{} and could not be set aside: {}",
                                path_to_utf8(file), parsed ? "" : ": " + parsed.error(),
                                aside.error()));
      }
      set_aside_[file] = path_to_utf8(aside->filename());
    }
  }
  // Failures return before this point, so nothing is cached for them and the next command tries
  // the file again.
  return &stores_.emplace(file, std::move(values)).first->second;
}

Status KeyValueStores::write(const fs::path& file, const Json& values) {
  if (auto made = create_dirs(file.parent_path()); !made) return made;
  auto written = write_file_atomic(file, json::to_pretty(values));
  if (!written)
    return fail(
        fmt::format("Failed to save the store {}: {}", path_to_utf8(file), written.error()));
  return {};
}

Result<Json> KeyValueStores::run(std::string_view command, const Json& args) {
  auto name = text_arg(args, command, "path");
  if (!name) return fail(name.error());
  auto file = resolve_inside(folder_, *name);
  if (!file)
    return fail(
        fmt::format("The store `{}` is outside the application data: {}", *name, file.error()));
  std::lock_guard lock(mutex_);
  // Dropping the memory copy makes open read the disk again. The entry in set_aside_ stays, so the
  // name of an earlier damaged copy can still be asked for.
  if (command == "reload") stores_.erase(*file);
  auto store = open(*file);
  if (!store) return fail(store.error());
  Json& values = **store;
  if (command == "load" || command == "get_store" || command == "reload") return Json(*name);
  if (command == "set_aside") {
    auto it = set_aside_.find(*file);
    return it == set_aside_.end() ? Json() : Json(it->second);
  }
  if (command == "length") return Json(values.size());
  if (command == "keys" || command == "values" || command == "entries") {
    Json out = Json::array();
    for (const auto& [key, value] : values.items()) {
      if (command == "keys")
        out.push_back(key);
      else if (command == "values")
        out.push_back(value);
      else
        out.push_back(Json::array({key, value}));
    }
    return out;
  }
  if (command == "save") {
    if (auto saved = write(*file, values); !saved) return fail(saved.error());
    return Json();
  }
  if (command == "clear" || command == "reset") {
    // The old values are kept until the write succeeds and are put back if it fails.
    Json previous = std::exchange(values, Json::object());
    if (auto saved = write(*file, values); !saved) {
      values = std::move(previous);
      return fail(saved.error());
    }
    return Json();
  }
  // Commands from here on need a key, so an unknown command without one gets the error about its
  // arguments, not the one at the end.
  auto key = text_arg(args, command, "key");
  if (!key) return fail(key.error());
  // An absent key and a stored null both answer null; "has" tells them apart.
  if (command == "get") return values.contains(*key) ? values[*key] : Json();
  if (command == "has") return Json(values.contains(*key));
  if (command == "set" || command == "delete") {
    // The file is written first; memory follows only what reached the disk.
    Json next = values;
    // Taken before the erase, as it is the answer to "delete". Deleting an absent key still writes
    // the file and answers false.
    bool existed = next.contains(*key);
    // A set without "value" stores null under the key.
    if (command == "set")
      next[*key] = args.is_object() && args.contains("value") ? args["value"] : Json();
    else
      next.erase(*key);
    if (auto saved = write(*file, next); !saved) return fail(saved.error());
    values = std::move(next);
    return command == "delete" ? Json(existed) : Json();
  }
  return fail(fmt::format("Command {} not found in the store service", command));
}

void register_store_service(WebShell& shell, std::shared_ptr<KeyValueStores> stores) {
  // The handler holds its own shared_ptr, so the stores live at least as long as the handler does.
  shell.register_service(
      "store", [stores](const ServiceCall& call) { return stores->run(call.command, call.args); });
}

}  // namespace vp::shell::webview
