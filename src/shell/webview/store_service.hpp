#pragma once
// The key-value store service: stores held in JSON files of the
// application-data folder, one object per file, kept in memory once loaded
// and written back atomically, so a crash leaves the old file or the new one.
//
// Every command takes {"path": file name inside the application-data folder};
// get/has/delete take "key", set takes "key" and "value". set and delete write
// the file at once, so nothing the page stored is lost when the program ends.
// A file that holds no JSON object is set aside as "<name>.bad-<UTC stamp>"
// and the store starts empty, so it can be written again; "set_aside" answers
// the name it was given (or null), so that the page can say so.

#include <filesystem>
#include <map>
#include <mutex>

#include "shell/webview/web_shell.hpp"

namespace vp::shell::webview {

class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path folder);

  // Runs one store command ("load", "get", "set", ...).
  Result<Json> run(std::string_view command, const Json& args);

 private:
  Result<Json*> open(const std::filesystem::path& file);
  Status write(const std::filesystem::path& file, const Json& values);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::filesystem::path, Json> stores_;
  std::map<std::filesystem::path, std::string> set_aside_;
};

void register_store_service(WebShell& shell, std::shared_ptr<KeyValueStores> stores);

}  // namespace vp::shell::webview
