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
// A save that is about to write hands what it no longer needs to the memo's
// own thread instead (release_in_background), which frees it while the disk
// works, and waits for that before it answers (wait_released): freed after
// the answer, it would compete with the caller building its next request,
// and take many times as long. The same thread measures the tree the save
// is about to remember, which would otherwise be walked after the disk is
// done, while the caller waits.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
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

  // `tree_bytes`: the content's measure as wait_released() gave it; without
  // it the tree is measured here.
  void remember(const std::filesystem::path& file, std::string text, SharedDocument content,
                bool laid_out = false, std::optional<std::size_t> tree_bytes = std::nullopt);
  void forget(const std::filesystem::path& file);
  // Frees what the entries replaced or evicted since the last call.
  void release_dropped();
  // Forgets `file` and has what the entries replaced or evicted freed on
  // another thread, which also measures `next`, the content to be remembered
  // for it; the caller goes on at once.
  void release_in_background(const std::filesystem::path& file, const SharedDocument& next);
  // Waits until what was handed to the other thread is freed and measured;
  // the measure of `next`, for remember().
  std::size_t wait_released();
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

  // What the releasing thread is to free. The thread starts with the first
  // batch and, when the memo goes, frees what is left and ends.
  std::mutex garbage_mutex_;
  std::condition_variable_any garbage_changed_;
  std::list<Entry> garbage_;
  std::shared_ptr<const Json> to_measure_;
  std::size_t measured_ = 0;
  bool freeing_ = false;
  std::jthread releaser_;  // last: stopped and joined before the rest goes
};

}  // namespace vp::storage
