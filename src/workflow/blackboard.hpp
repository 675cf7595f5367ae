#pragma once
// The extension runner's key-value store, shared by every tree it runs and by
// the commands that reach the runner. Values are JSON values of any kind.

#include <cstddef>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vp::workflow {

// Written by the node-save command: true while a node save runs, then false.
inline constexpr std::string_view kSaveInProgressKey = "project_io.save.in_progress";
// Written by the node-save command: whether the last save changed the file.
inline constexpr std::string_view kSaveLastWasUpdatedKey = "project_io.save.last_was_updated";

class Blackboard {
 public:
  // Stores the value under the key, replacing and discarding an earlier one.
  void set(std::string_view key, nlohmann::ordered_json value);

  // A copy of the value, or none when the key was never set.
  [[nodiscard]] std::optional<nlohmann::ordered_json> get(std::string_view key) const;

  // The value when it is a boolean; none when it is missing or of another type.
  [[nodiscard]] std::optional<bool> get_bool(std::string_view key) const;

  [[nodiscard]] bool contains(std::string_view key) const;
  [[nodiscard]] std::size_t size() const;

  // The keys in byte order, so a listing never depends on insertion history.
  [[nodiscard]] std::vector<std::string> keys() const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, nlohmann::ordered_json, std::less<>> entries_;
};

void blackboard_set(Blackboard& board, std::string_view key, nlohmann::ordered_json value);

}  // namespace vp::workflow
