#pragma once
// The chapter a save of the editor wrote last, kept a top-level block at a
// time: the block as the page sent it, the conversion's state before and
// after it, and its elements as the node file lays them out. The page then
// sends only the blocks it changed, and the save converts and lays out only
// those, copying the rest of the file from what it wrote last; a long
// chapter's save costs about what writing its bytes does.
//
// Whatever is kept only says what the file should hold: the store writes the
// spliced text only while the file still holds the text laid out last, and a
// save finds its document again from the page in every other case.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "document/tiptap_adapter.hpp"

namespace vp::commands::project_cmds {

// One top-level block of a saved editor document and what it became.
struct SavedBlock {
  std::shared_ptr<const Json> editor;  // as the page sent it
  document::BlockConversionState before;
  document::BlockConversionState after;
  // Its elements as the node file lays them out, one after another; none for
  // a block that keeps no element.
  std::shared_ptr<const std::string> text;
  std::size_t elements = 0;
};

struct SavedDocument {
  std::vector<SavedBlock> blocks;
  // The whole node file for these blocks.
  std::shared_ptr<const std::string> file;
  // The document's content for the store, built only when asked for.
  std::optional<Json> content;
};

// The blocks of a document the page sends, each either new or one of the
// blocks of the document kept (by its place there).
struct BlockSource {
  std::shared_ptr<const Json> editor;
  const SavedBlock* kept = nullptr;
};

// Converts `blocks` for node file `name`, a kept block again only when the
// state before it changed; with `content`, also the document's content as
// tiptap_to_ir gives it. Fails as the conversion or its schema check does.
Result<SavedDocument> convert_blocks(std::string_view name, const std::vector<BlockSource>& blocks,
                                     bool content);

// The blocks a page's list of changes names: each entry either a block of
// its own or [from, to), a run of the kept blocks. None when an entry is
// neither or names blocks the kept document does not have.
std::optional<std::vector<BlockSource>> spliced_blocks(const SavedDocument& kept,
                                                       const Json& changes);

// The editor document {"type": "doc", "content": […]} of `blocks`, as the
// page would have sent it whole.
Json editor_document(const std::vector<BlockSource>& blocks);

// The blocks of a whole editor document the page sent, when it is a plain
// {"type": "doc", "content": […]}.
std::optional<std::vector<BlockSource>> whole_blocks(const Json& document);

// The saved document of the node the editor saved last, under the page's
// name for it. Emptied when the project changes or closes.
class EditorBlocks {
 public:
  // The kept document of node `id` of `project` named `version`, taken out:
  // none when another one is kept. A save puts back what it wrote.
  std::optional<SavedDocument> take(const std::optional<std::string>& project, std::string_view id,
                                    std::string_view version);
  void keep(const std::optional<std::string>& project, std::string_view id, std::string version,
            SavedDocument document);
  void clear();

 private:
  std::mutex mutex_;
  std::optional<std::string> project_;
  std::string id_;
  std::string version_;
  std::optional<SavedDocument> document_;
};

}  // namespace vp::commands::project_cmds
