/*
 * Builds the text of a node file from an editor document's top-level blocks, reusing the text of
 * blocks that need no new conversion. whole_blocks or spliced_blocks turns what the page sent into
 * a list of sources; convert_blocks walks it in order, carrying one conversion state from block to
 * block, and joins the texts into the file. EditorBlocks holds one such result under its project,
 * id and version. Its take moves the result out, so a caller that wants it there again has to hand
 * one back with keep.
 */
#include "commands/project/editor_blocks.hpp"

#include <utility>

#include "base/json_writer.hpp"
#include "document/ir_reader.hpp"
#include "document/ir_writer.hpp"

namespace vp::commands::project_cmds {

namespace {

// The node file's layout around its root's elements, as the store's pretty
// writer gives it for {"type": "root", "data": […]} (the root at level 1, its
// elements at level 3).
constexpr std::string_view kElementLevelBreak = ",\n      ";
constexpr std::size_t kElementLevel = 3;

// The fixed parts are spelled out by hand and must match the pretty writer byte for byte. A block
// without elements is skipped before its separator is written, so A, an empty block and B give A,
// one comma, B; with no elements at all the array closes at once as [].
std::string node_file(std::string_view name, const std::vector<SavedBlock>& blocks) {
  std::size_t size = 160 + name.size();
  for (const SavedBlock& block : blocks) size += block.text->size() + kElementLevelBreak.size();
  std::string out;
  out.reserve(size);
  out += "{\n  \"id\": ";
  json::append_quoted(out, name);
  out += ",\n  \"format_version\": 1,\n  \"content\": {\n    \"type\": \"root\",\n    \"data\": [";
  bool first = true;
  for (const SavedBlock& block : blocks) {
    if (block.elements == 0) continue;
    out += first ? std::string_view("\n      ") : kElementLevelBreak;
    out += *block.text;
    first = false;
  }
  out += first ? "]" : "\n    ]";
  out += "\n  }\n}";
  return out;
}

}  // namespace

Result<SavedDocument> convert_blocks(std::string_view name, const std::vector<BlockSource>& blocks,
                                     bool content) {
  SavedDocument out;
  out.blocks.reserve(blocks.size());
  Json data = Json::array();
  auto& elements_out = data.get_ref<Json::array_t&>();
  document::BlockConversionState state;
  for (const BlockSource& source : blocks) {
    // Kept text holds only under the state it was converted with. An edit further up may change
    // that state, and the blocks after it are then converted again until the states agree. With
    // content every block is converted, since a SavedBlock holds text but no element values.
    if (source.kept != nullptr && source.kept->before == state && !content) {
      out.blocks.push_back(*source.kept);
      state = source.kept->after;
      continue;
    }
    SavedBlock block{
        .editor = source.editor, .before = state, .after = {}, .text = {}, .elements = 0};
    auto elements = document::tiptap_block_to_ir(*source.editor, state);
    if (!elements) return fail(std::move(elements.error()));
    std::string text;
    for (const auto& element : *elements) {
      auto value = document::ir_node_to_value_at(element, kElementLevel);
      if (!value) return fail(std::move(value.error()));
      // What is written must read back as the document it stands for.
      if (auto checked = document::parse_ir_element(*value); !checked) {
        return fail("K-IR schema validation failed: " + checked.error());
      }
      // Separators here stand only between the elements of one block; node_file adds those between
      // blocks, so the text fits at any place in the file.
      if (block.elements > 0) text += kElementLevelBreak;
      json::append_pretty(text, *value, kElementLevel);
      ++block.elements;
      if (content) elements_out.push_back(std::move(*value));
    }
    block.text = std::make_shared<const std::string>(std::move(text));
    block.after = state;
    out.blocks.push_back(std::move(block));
  }
  out.file = std::make_shared<const std::string>(node_file(name, out.blocks));
  if (content) {
    Json root = Json::object();
    root["type"] = "root";
    root["data"] = std::move(data);
    out.content = std::move(root);
  }
  return out;
}

std::optional<std::vector<BlockSource>> spliced_blocks(const SavedDocument& kept,
                                                       const Json& changes) {
  if (!changes.is_array()) return std::nullopt;
  std::vector<BlockSource> out;
  out.reserve(kept.blocks.size() + changes.size());
  for (const Json& entry : changes) {
    if (entry.is_object()) {
      out.push_back(BlockSource{std::make_shared<const Json>(entry), nullptr});
      continue;
    }
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_unsigned() ||
        !entry[1].is_number_unsigned()) {
      return std::nullopt;
    }
    const auto from = entry[0].get<std::uint64_t>();
    const auto to = entry[1].get<std::uint64_t>();
    // Empty and backward runs are refused, as is one past the end: with 7 kept blocks [0, 7]
    // passes, [0, 8] and [3, 3] do not.
    if (from >= to || to > kept.blocks.size()) return std::nullopt;
    for (auto i = from; i < to; ++i) {
      const SavedBlock& block = kept.blocks[i];
      // The source points into kept.blocks, which must stay alive and unchanged until
      // convert_blocks has copied from it.
      out.push_back(BlockSource{block.editor, &block});
    }
  }
  return out;
}

Json editor_document(const std::vector<BlockSource>& blocks) {
  Json content = Json::array();
  auto& items = content.get_ref<Json::array_t&>();
  items.reserve(blocks.size());
  for (const BlockSource& block : blocks) items.push_back(*block.editor);
  Json document = Json::object();
  document["type"] = "doc";
  document["content"] = std::move(content);
  return document;
}

std::optional<std::vector<BlockSource>> whole_blocks(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  auto type = document.find("type");
  if (type == document.end() || *type != "doc") return std::nullopt;
  std::vector<BlockSource> out;
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (it.key() == "type") continue;
    // Another key refuses the document, as its value would be lost in a list of blocks. A missing
    // content gives an empty list, not none.
    if (it.key() != "content" || !it->is_array()) return std::nullopt;
    const auto& items = it->get_ref<const Json::array_t&>();
    out.reserve(items.size());
    for (const Json& item : items)
      out.push_back(BlockSource{std::make_shared<const Json>(item), nullptr});
  }
  return out;
}

std::optional<SavedDocument> EditorBlocks::take(const std::optional<std::string>& project,
                                                std::string_view id, std::string_view version) {
  const std::lock_guard lock(mutex_);
  if (!document_ || project != project_ || id != id_ || version != version_) return std::nullopt;
  std::optional<SavedDocument> out = std::move(document_);
  // A moved-from optional still counts as holding a value; without the reset a second take would
  // return an emptied document.
  document_.reset();
  return out;
}

void EditorBlocks::keep(const std::optional<std::string>& project, std::string_view id,
                        std::string version, SavedDocument document) {
  document.content.reset();
  // The document kept before is freed after the lock.
  std::optional<SavedDocument> earlier;
  const std::lock_guard lock(mutex_);
  earlier = std::move(document_);
  project_ = project;
  id_ = std::string(id);
  version_ = std::move(version);
  document_ = std::move(document);
}

void EditorBlocks::clear() {
  std::optional<SavedDocument> earlier;
  const std::lock_guard lock(mutex_);
  earlier = std::move(document_);
  // The id and version may stay, because take looks at document_ first.
  document_.reset();
  project_.reset();
}

}  // namespace vp::commands::project_cmds
