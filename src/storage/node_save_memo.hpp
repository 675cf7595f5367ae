#pragma once
// A text and the document it stands for, per recently used file. The node
// store remembers what it last wrote to (or read from) each node file: a save
// reads the stored file anyway; when it still holds exactly the remembered
// text, the remembered content answers whether anything changed, and the file
// need not be parsed to compare. A file written by anyone else since no longer
// matches its text, and is compared the slow way. The entries are few and
// bounded in size, texts and trees together (a chapter's tree takes about
// twice its text): a project's chapters are saved one at a time, and the one
// being typed in is saved again and again.
//
// Freeing a chapter's document tree takes about as long as writing it, so
// what an entry replaces or evicts is kept until release_dropped(), which the
// owner calls when nobody waits for it. Only the latest such batch is kept:
// an owner that never calls it frees the previous batch on the next change.
// A save that is about to write frees what it no longer needs, and measures
// the tree it is about to remember, while the disk takes the new file and
// before it answers: freed after the answer, it would compete with the caller
// building its next request, and take many times as long. Both are done on
// the saving thread itself: handed to a thread of their own, they waited for
// a free core whenever the machine was busy, and the save waited for them.

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/json.hpp"
#include "storage/shared_document.hpp"

namespace vp::storage {

class NodeSaveMemo {
 public:
  static constexpr std::size_t kMaxEntries = 32;
  // What the entries keep, texts and trees, at most (a tree as an estimate
  // of the memory it holds).
  static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;

  struct Known {
    std::shared_ptr<const std::string> text;
    std::shared_ptr<const Json> content;
    // The text is the node file the store lays out for `content` (and not,
    // say, a file it read), so its unchanged parts can be copied.
    bool laid_out = false;
  };
  std::optional<Known> find(const std::filesystem::path& file);

  // `tree_bytes`: the content's measure as measure() gave it; without it the
  // tree is measured here.
  void remember(const std::filesystem::path& file, std::string text, SharedDocument content,
                bool laid_out = false, std::optional<std::size_t> tree_bytes = std::nullopt);
  void forget(const std::filesystem::path& file);
  // Frees what the entries replaced or evicted since the last call.
  void release_dropped();
  // About what a document tree holds in memory, as the entries count it.
  static std::size_t measure(const Json& content);
  // Forgets and frees every entry.
  void clear();

  std::size_t size() const;

 private:
  struct Entry {
    std::string key;
    Known known;
    std::size_t bytes = 0;  // the text's and the tree's
  };
  // Moves the entry to dropped_, to be freed later.
  void drop(std::list<Entry>::iterator it);

  mutable std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
  std::list<Entry> dropped_;
};

}  // namespace vp::storage
