#pragma once
// The text and the content the node store last wrote to (or read from) each
// recently used node file. A save reads the stored file anyway; when it still
// holds exactly the remembered text, the remembered content answers whether
// anything changed, and the file need not be parsed to compare. A file written
// by anyone else since no longer matches its text, and is compared the slow
// way. The entries are few and bounded in size: a project's chapters are saved
// one at a time, and the one being typed in is saved again and again.

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/json.hpp"

namespace vp::storage {

class NodeSaveMemo {
 public:
  static constexpr std::size_t kMaxEntries = 32;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  struct Known {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const Json> content;
  };
  std::optional<Known> find(const std::filesystem::path& file);

  void remember(const std::filesystem::path& file, std::string text, Json content);
  void forget(const std::filesystem::path& file);

  std::size_t size() const;

 private:
  struct Entry {
    std::string key;
    Known known;
  };
  void drop(std::list<Entry>::iterator it);

  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace vp::storage
