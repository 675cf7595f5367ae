#pragma once
// The editor adapter: conversion between the editor's document JSON (the
// rich-text editor's "doc" with its nodes, marks and attrs) and the document
// representation.
//
// The adapter must never lose a writer's text. Everything the editor has no
// exact form for travels through it opaquely and comes back unchanged:
//   - a block element becomes an editor block "kirBlock" whose attrs hold
//     its id and, under "element", the element's JSON text;
//   - an inline node becomes an editor inline atom "kirInline" whose attrs
//     hold, under "node", the node's JSON text;
//   - an inline node standing alone at block level (a text element, say)
//     becomes a paragraph with "kirBare": true, which is unwrapped again on
//     the way back while it still holds exactly one node.
// So document -> editor JSON -> document is the identity.
//
// The editor's own structures that the document has no kind for keep their
// text as ordinary document blocks, so that export, page counts and every
// other reader see it, and carry their editor form in the element's extra
// attributes, from which loading rebuilds them:
//   - lists, list items, block quotes and the editor's tables are flattened:
//     each block inside becomes an element of the root whose extra
//     "editorContainers" lists, outermost first, the containers it sits in,
//     as JSON text [{"type": …, "n": …, "attrs": {…}}, …]; "n" counts the
//     containers of the document, so neighbouring lists stay apart;
//   - a code block is a paragraph whose extra "editorBlock" holds
//     {"type": "codeBlock", "attrs": {…}} as JSON text;
//   - a hard break is a text of one line feed, the document's line break;
//   - the brackets of the block's warichu, which the document's warichu has
//     no field for, are the element's extra "editorWarichuBrackets", a JSON
//     list with one text per warichu the editor shows, in order; written
//     only when one of them is not the default "（）".
// So these also come back as they were: editor JSON -> document -> editor
// JSON keeps them, and a document saved from the editor loads and saves to
// the same bytes.
//
// Marks: a text node's marks list the wrappers from the outermost to the
// innermost in both directions (the editor's own order, earlier marks
// outermost); a ruby is always the innermost layer.
//
// Attribute names follow the editor schema: gaiji `value`, emphasis
// `emphasis`, side line `side_line`, kaeriten `value`; on the way in the
// older names (gaiji `name`, emphasis `value`) are accepted as well.
//
// Ids the editor does not give (a new paragraph, a new box mark) are derived
// from the document itself rather than drawn at random, so saving the same
// editor document twice gives the same content and the store's equal-content
// check skips the second write.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "document/ir_node.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

namespace vp::document {

// Editor names of the opaque carriers.
inline constexpr std::string_view kOpaqueBlockType = "kirBlock";
inline constexpr std::string_view kOpaqueBlockAttr = "element";
inline constexpr std::string_view kOpaqueInlineType = "kirInline";
inline constexpr std::string_view kOpaqueInlineAttr = "node";
inline constexpr std::string_view kBareAttr = "kirBare";
// The extra attributes of an element shown as an editor block of its own (an
// indented run, a heading or paragraph holding an imported book's notation),
// as JSON text: the editor carries them unread.
inline constexpr std::string_view kExtraAttr = "kirExtra";

// Extra attributes of document elements that carry editor structures.
inline constexpr std::string_view kEditorContainersKey = "editorContainers";
inline constexpr std::string_view kEditorBlockKey = "editorBlock";
inline constexpr std::string_view kWarichuBracketsKey = "editorWarichuBrackets";
inline constexpr std::string_view kDefaultWarichuBrackets = "\xEF\xBC\x88\xEF\xBC\x89";  // （）
inline constexpr std::string_view kCodeBlockType = "codeBlock";
inline constexpr std::string_view kHardBreakType = "hardBreak";
inline constexpr std::string_view kLineBreakText = "\n";

// The editor blocks that only hold other blocks.
inline bool is_editor_container(std::string_view type) {
  return type == "bulletList" || type == "orderedList" || type == "listItem" ||
         type == "blockquote" || type == "table";
}

// Where the adapter's warnings go. The default route is
// log_tiptap_adapter_warning; tests pass their own.
class AdapterWarnings {
 public:
  virtual ~AdapterWarnings() = default;
  virtual void warn(logging::LogLevel level, logging::LogCode code, std::string_view message) = 0;
};

// The process-wide log manager when it is set, else one line on standard
// error: "[tiptap_adapter][{level name}] {message}\n". Never fails.
void log_tiptap_adapter_warning(logging::LogLevel level, logging::LogCode code,
                                std::string_view message);

// The level's name: "Info", "Warn", "Error", "Debug", "Trace".
std::string_view log_level_name(logging::LogLevel level) noexcept;

// ---- editor JSON -> document

// The document written as the JSON value node files keep. A K-IR root (or a
// node-file content in element form) passes through after a schema check.
// Errors: "Expected Tiptap doc (or K-IR root), got type={}",
// "K-IR schema validation failed: {}", an opaque carrier that no longer
// holds a readable element or node, and "recursion limit exceeded" for a
// document nested (or a text marked) deeper than a document may be.
Result<Json> tiptap_to_ir(const Json& doc);
Result<Json> tiptap_to_ir(const Json& doc, AdapterWarnings& warnings);

// The same, giving the root node itself.
Result<KvzIrNode> tiptap_blocks_to_ir(const Json& doc, AdapterWarnings& warnings);

// What the conversion of a document carries from one top-level block to the
// next: the ids derived for blocks without one and the numbers of the editor
// containers depend on it, and on nothing else outside the block.
struct BlockConversionState {
  std::string anchor;            // the last block id met, empty before the first
  std::size_t since_anchor = 0;  // editor blocks met since it (nested ones too)
  std::size_t containers = 0;    // editor containers met so far
  bool operator==(const BlockConversionState&) const = default;
};

// The elements one top-level editor block becomes at `state`, exactly those
// tiptap_blocks_to_ir gives for it in a document whose earlier blocks leave
// that state; `state` moves on past the block. So a document can be converted
// a block at a time, and a block is converted again only when it or the
// state before it changed.
Result<ElementList> tiptap_block_to_ir(const Json& block, BlockConversionState& state,
                                       AdapterWarnings& warnings);
Result<ElementList> tiptap_block_to_ir(const Json& block, BlockConversionState& state);

// ---- document -> editor JSON

// The editor document {"type":"doc","content":[…]}. Never fails.
Json ir_to_tiptap(const KvzIrNode& node);
Json ir_to_tiptap(const KvzIrNode& node, AdapterWarnings& warnings);

}  // namespace vp::document
