// Editor JSON -> document.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "document/adapter_warning_route.hpp"
#include "document/derived_id.hpp"
#include "document/ir_kind_fields.hpp"
#include "document/ir_reader.hpp"
#include "document/ir_writer.hpp"
#include "document/json_build.hpp"
#include "document/tiptap_adapter.hpp"

namespace vp::document {
namespace {

using build::member;
using build::string_member;
using logging::LogCode;
using logging::LogLevel;

const std::string kNoText;

// The `type` of an editor node; empty when there is none or it is no string.
std::string_view type_of(const Json& value) {
  const std::string* type = string_member(value, "type");
  return type != nullptr ? std::string_view(*type) : std::string_view{};
}

// A member of `attrs` when it is a string.
const std::string* attr_string(const Json* attrs, std::string_view key) {
  return attrs != nullptr ? string_member(*attrs, key) : nullptr;
}

// A member of `attrs` when it is a non-empty string, else the empty text.
const std::string& attr_text(const Json* attrs, std::string_view key) {
  const std::string* s = attr_string(attrs, key);
  return s != nullptr && !s->empty() ? *s : kNoText;
}

std::optional<Uuid> attr_uuid(const Json* attrs) {
  const std::string* text = attr_string(attrs, "id");
  if (text == nullptr) return std::nullopt;
  auto id = parse_uuid(*text);
  if (!id) return std::nullopt;
  return *id;
}

// One mark, turned into the wrapper it stands for.
struct Wrapper {
  KvzIrKind kind;
  // For a kind with fields, its record with every field but the child node
  // read from the mark.
  KvzIrNode::Payload record;
  Uuid box_id;  // box
};

class ToIr {
 public:
  explicit ToIr(AdapterWarnings& warnings) : warnings_(warnings) {}
  // Starting between two top-level blocks: the distance to the anchor is all
  // the block ids derived later use of the blocks' positions.
  ToIr(AdapterWarnings& warnings, const BlockConversionState& state)
      : warnings_(warnings),
        anchor_(state.anchor),
        blocks_seen_(state.since_anchor),
        containers_seen_(state.containers) {}

  Result<ElementList> top_block(const Json& block, BlockConversionState& state) {
    ElementList elements;
    if (auto added = add_block(block, elements); !added)
      return std::unexpected(std::move(added.error()));
    state = BlockConversionState{anchor_, blocks_seen_ - anchor_index_, containers_seen_};
    return elements;
  }

  Result<KvzIrNode> doc(const Json& doc) {
    if (doc.is_null()) return KvzIrNode::root({});
    if (!doc.is_object() || type_of(doc) != "doc") {
      return fail(fmt::format("Expected Tiptap doc (or K-IR root), got type={}", type_of(doc)));
    }
    ElementList elements;
    const Json* content = member(doc, "content");
    if (content == nullptr || !content->is_array()) return KvzIrNode::root(std::move(elements));
    const auto& blocks = content->get_ref<const Json::array_t&>();
    elements.reserve(blocks.size());
    for (const Json& b : blocks) {
      if (auto added = add_block(b, elements); !added)
        return std::unexpected(std::move(added.error()));
    }
    return KvzIrNode::root(std::move(elements));
  }

 private:
  void warn(LogLevel level, LogCode code, std::string_view message) {
    warnings_.warn(level, code, message);
  }

  // The id of block `index`: its own when it has a readable one, else one
  // derived from the nearest earlier block that had one, the distance to it
  // and the block's own JSON.
  Uuid block_id(const Json& block, const Json* attrs, std::size_t index) {
    if (auto id = attr_uuid(attrs)) {
      note_anchor(*id, index);
      return *id;
    }
    const std::string seed =
        fmt::format("block|{}|{}|{}", anchor_, index - anchor_index_, json::to_compact(block));
    return derived_uuid(seed);
  }

  void note_anchor(const Uuid& id, std::size_t index) {
    anchor_ = id.to_string();
    anchor_index_ = index;
  }

  // Appends what one editor block keeps to `out`: one element, none, or, for
  // a container, the elements of every block inside it.
  Status add_block(const Json& b, ElementList& out) {
    const std::size_t index = blocks_seen_++;
    if (is_editor_container(type_of(b))) return container(b, out);
    auto element = block(b, index);
    if (!element) return std::unexpected(std::move(element.error()));
    if (!*element) return {};
    if (!containers_.empty())
      (*element)->attributes.extra[std::string(kEditorContainersKey)] = container_path_;
    out.push_back(std::move(**element));
    return {};
  }

  Status container(const Json& b, ElementList& out) {
    if (containers_.size() >= kMaxContentDepth) return fail(std::string(kDepthLimitText));
    Json entry = build::object(3);
    build::put(entry, "type", Json(std::string(type_of(b))));
    build::put(entry, "n", Json(containers_seen_++));
    if (auto attrs = kept_attrs(member(b, "attrs"))) build::put(entry, "attrs", std::move(*attrs));
    const std::string outer_path = container_path_;
    containers_.push_back(std::move(entry));
    container_path_ = json::to_compact(Json(containers_));
    Status result;
    if (const Json* content = member(b, "content"); content != nullptr && content->is_array()) {
      for (const Json& child : content->get_ref<const Json::array_t&>()) {
        result = add_block(child, out);
        if (!result) break;
      }
    }
    containers_.pop_back();
    container_path_ = outer_path;
    return result;
  }

  // An editor node's attributes as the document keeps them for it: all but
  // the id, which the element has already; nothing when none are left.
  static std::optional<Json> kept_attrs(const Json* attrs) {
    if (attrs == nullptr || !attrs->is_object()) return std::nullopt;
    Json kept = *attrs;
    kept.erase("id");
    if (kept.empty()) return std::nullopt;
    return kept;
  }

  Result<std::optional<KvzIrElement>> block(const Json& block, std::size_t index) {
    const std::string_view type = type_of(block);
    const Json* attrs = member(block, "attrs");
    const Json* attrs_object = attrs != nullptr && attrs->is_object() ? attrs : nullptr;

    if (type == kOpaqueBlockType) {
      const std::string* text = attr_string(attrs_object, kOpaqueBlockAttr);
      auto element =
          text != nullptr
              ? parse_ir_element_text(*text)
              : Result<KvzIrElement>(fail(fmt::format("missing attribute `{}`", kOpaqueBlockAttr)));
      if (!element) {
        return fail(fmt::format("Opaque editor block {} holds no readable element: {}",
                                kOpaqueBlockType, element.error()));
      }
      note_anchor(element->attributes.id, index);
      return std::optional<KvzIrElement>(std::move(*element));
    }

    if (type == "indentation") return indentation(block, attrs_object, index);

    const bool known = type == "paragraph" || type == "cjkParagraph" || type == "heading" ||
                       type == "rule" || type == "page_break" || type == "image" ||
                       type == "video" || type == kCodeBlockType;
    if (!known) {
      warn(LogLevel::Warn, LogCode::EditorMarkStripped,
           fmt::format("[tiptap_adapter] Unsupported Tiptap block dropped: type={} context=block",
                       type));
      if (auto id = attr_uuid(attrs_object)) note_anchor(*id, index);
      return std::optional<KvzIrElement>();
    }

    std::optional<KvzIrNode> node;
    if (type == "video") {
      node = video(attrs, attrs_object);
      if (!node) {
        if (auto id = attr_uuid(attrs_object)) note_anchor(*id, index);
        return std::optional<KvzIrElement>();
      }
    }

    KvzIrAttributes attributes{block_id(block, attrs_object, index), {}};
    block_id_ = attributes.id.to_string();
    box_count_ = 0;
    warichu_brackets_.clear();

    if (type == "paragraph" || type == "cjkParagraph" || type == "heading" ||
        type == "page_break") {
      if (auto read = read_carried_extra(block, attrs_object, attributes, true); !read) {
        return std::unexpected(std::move(read.error()));
      }
    }
    if (type == "paragraph" || type == "cjkParagraph") {
      auto nodes = inline_content(member(block, "content"));
      if (!nodes) return std::unexpected(std::move(nodes.error()));
      const Json* bare = attrs_object != nullptr ? member(*attrs_object, kBareAttr) : nullptr;
      if (bare != nullptr && bare->is_boolean() && bare->get<bool>() && nodes->size() == 1) {
        node = std::move(nodes->front());
      } else {
        node = KvzIrNode::paragraph(std::move(*nodes));
      }
    } else if (type == kCodeBlockType) {
      // The code stays the paragraph's text; its line breaks are line feeds
      // inside the text already.
      auto nodes = inline_content(member(block, "content"));
      if (!nodes) return std::unexpected(std::move(nodes.error()));
      node = KvzIrNode::paragraph(std::move(*nodes));
      Json entry = build::object(2);
      build::put(entry, "type", Json(std::string(kCodeBlockType)));
      if (auto kept = kept_attrs(attrs_object)) build::put(entry, "attrs", std::move(*kept));
      attributes.extra[std::string(kEditorBlockKey)] = json::to_compact(entry);
    } else if (type == "heading") {
      auto nodes = inline_content(member(block, "content"));
      if (!nodes) return std::unexpected(std::move(nodes.error()));
      node = KvzIrNode::heading(heading_level(attrs_object), std::move(*nodes));
    } else if (type == "rule") {
      node = KvzIrNode::rule();
    } else if (type == "page_break") {
      node = KvzIrNode::page_break();
    } else if (type == "image") {
      const std::string* alt = attr_string(attrs_object, "alt");
      node = KvzIrNode::image(attr_text(attrs_object, "assetId"),
                              alt != nullptr ? *alt : std::string());
    }
    // The document's warichu has no field for its brackets: the element
    // keeps them, and only when one differs from the default.
    if (std::any_of(warichu_brackets_.begin(), warichu_brackets_.end(),
                    [](const std::string& b) { return b != kDefaultWarichuBrackets; })) {
      Json list = build::array(warichu_brackets_.size());
      for (const std::string& b : warichu_brackets_) build::push(list, Json(b));
      attributes.extra[std::string(kWarichuBracketsKey)] = json::to_compact(list);
    }
    warichu_brackets_.clear();
    return std::optional<KvzIrElement>(KvzIrElement{std::move(attributes), std::move(*node)});
  }

  // An indented run: its blocks become the elements inside it, placed as at
  // the root but in no editor container of the root's.
  Result<std::optional<KvzIrElement>> indentation(const Json& block, const Json* attrs,
                                                  std::size_t index) {
    if (indent_depth_ >= kMaxContentDepth) return fail(std::string(kDepthLimitText));
    KvzIrAttributes attributes{block_id(block, attrs, index), {}};
    if (auto read = read_carried_extra(block, attrs, attributes, false); !read) {
      return std::unexpected(std::move(read.error()));
    }
    const Json* chars = attrs != nullptr ? member(*attrs, "chars") : nullptr;
    std::int32_t count = 0;
    if (chars != nullptr && chars->is_number_integer()) {
      const auto value = chars->get<std::int64_t>();
      if (value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max()) {
        count = static_cast<std::int32_t>(value);
      }
    }
    auto outer_containers = std::exchange(containers_, {});
    auto outer_path = std::exchange(container_path_, {});
    ++indent_depth_;
    ElementList inner;
    Status result;
    if (const Json* content = member(block, "content"); content != nullptr && content->is_array()) {
      for (const Json& child : content->get_ref<const Json::array_t&>()) {
        result = add_block(child, inner);
        if (!result) break;
      }
    }
    --indent_depth_;
    containers_ = std::move(outer_containers);
    container_path_ = std::move(outer_path);
    if (!result) return std::unexpected(std::move(result.error()));
    return std::optional<KvzIrElement>(
        KvzIrElement{std::move(attributes), KvzIrNode::indentation(count, std::move(inner))});
  }

  // The extra attributes the editor carried unread on a block. On a text
  // block the ones the editor writes itself are left out: its own warichu
  // and code block decide them.
  static Status read_carried_extra(const Json& block, const Json* attrs,
                                   KvzIrAttributes& attributes, bool text_block) {
    const std::string* text = attr_string(attrs, kExtraAttr);
    if (text == nullptr) return {};
    auto extra = json::parse(*text);
    if (!extra || !extra->is_object()) {
      return fail(fmt::format("Editor block {} holds unreadable attributes: {}", type_of(block),
                              kExtraAttr));
    }
    for (const auto& [key, value] : extra->items()) {
      if (text_block &&
          (key == kWarichuBracketsKey || key == kEditorBlockKey || key == kEditorContainersKey)) {
        continue;
      }
      if (value.is_string()) attributes.extra[key] = value.get<std::string>();
    }
    return {};
  }

  static std::uint8_t heading_level(const Json* attrs) {
    const Json* level = attrs != nullptr ? member(*attrs, "level") : nullptr;
    if (level != nullptr) {
      if (level->is_number_unsigned())
        return static_cast<std::uint8_t>(level->get<std::uint64_t>() & 0xFF);
      if (level->is_number_integer() && level->get<std::int64_t>() >= 0) {
        return static_cast<std::uint8_t>(level->get<std::int64_t>() & 0xFF);
      }
    }
    return 1;
  }

  std::optional<KvzIrNode> video(const Json* attrs, const Json* attrs_object) {
    if (attrs == nullptr) {
      warn(LogLevel::Warn, LogCode::EditorMarkStripped, "[tiptap_adapter] video missing attrs");
      return std::nullopt;
    }
    const std::string* provider = attr_string(attrs_object, "provider");
    if (provider != nullptr && *provider == "youtube") {
      const std::string& src = attr_text(attrs_object, "src");
      if (src.empty()) {
        warn(LogLevel::Error, LogCode::EditorSanityCheckFailed,
             "[tiptap_adapter] video(youtube) missing src");
        return std::nullopt;
      }
      return KvzIrNode::video(src, "youtube");
    }
    const std::string& asset = attr_text(attrs_object, "assetId");
    if (asset.empty()) {
      warn(LogLevel::Error, LogCode::EditorSanityCheckFailed,
           "[tiptap_adapter] video(local) missing assetId");
      return std::nullopt;
    }
    return KvzIrNode::video(asset, "local");
  }

  Result<NodeList> inline_content(const Json* content) {
    NodeList nodes;
    if (content == nullptr || !content->is_array()) return nodes;
    const auto& items = content->get_ref<const Json::array_t&>();
    nodes.reserve(items.size());
    for (const Json& item : items) {
      auto node = inline_node(item);
      if (!node) return std::unexpected(std::move(node.error()));
      if (*node) nodes.push_back(std::move(**node));
    }
    return nodes;
  }

  Result<std::optional<KvzIrNode>> inline_node(const Json& item) {
    const std::string_view type = type_of(item);
    const Json* attrs = member(item, "attrs");
    if (attrs != nullptr && !attrs->is_object()) attrs = nullptr;
    using Out = std::optional<KvzIrNode>;
    if (type == "text" || type == kHardBreakType) {
      auto node = text_node(item, type == kHardBreakType);
      if (!node) return std::unexpected(std::move(node.error()));
      return Out(std::move(*node));
    }
    if (type == "warichu") {
      const std::string* brackets = attr_string(attrs, "brackets");
      warichu_brackets_.push_back(brackets != nullptr ? *brackets
                                                      : std::string(kDefaultWarichuBrackets));
      NodeList inner;
      inner.push_back(KvzIrNode::text(attr_text(attrs, "text")));
      return Out(KvzIrNode::warichu(std::move(inner)));
    }
    if (type == "gaiji") {
      const std::string& value = attr_text(attrs, "value");
      return Out(KvzIrNode::gaiji(!value.empty() ? value : attr_text(attrs, "name")));
    }
    if (type == "kaeriten") {
      const std::string& value = attr_text(attrs, "value");
      return Out(KvzIrNode::kaeriten(!value.empty() ? value : attr_text(attrs, "text")));
    }
    if (type == "image") {
      const std::string* src = attr_string(attrs, "assetId");
      const std::string* alt = attr_string(attrs, "alt");
      return Out(KvzIrNode::image(src != nullptr ? *src : std::string(),
                                  alt != nullptr ? *alt : std::string()));
    }
    if (type == kOpaqueInlineType) {
      const std::string* text = attr_string(attrs, kOpaqueInlineAttr);
      auto node =
          text != nullptr
              ? parse_ir_node_text(*text)
              : Result<KvzIrNode>(fail(fmt::format("missing attribute `{}`", kOpaqueInlineAttr)));
      if (!node) {
        return fail(fmt::format("Opaque editor node {} holds no readable node: {}",
                                kOpaqueInlineType, node.error()));
      }
      return Out(std::move(*node));
    }
    warn(LogLevel::Warn, LogCode::EditorMarkStripped,
         fmt::format("[tiptap_adapter] Unsupported Tiptap node dropped: type={} context=inline",
                     type));
    return Out();
  }

  // A text node, or a hard break: the document's line break, a text of one
  // line feed, which keeps the marks the break had.
  Result<KvzIrNode> text_node(const Json& item, bool hard_break) {
    const std::string* text = hard_break ? nullptr : string_member(item, "text");
    std::string t = hard_break        ? std::string(kLineBreakText)
                    : text != nullptr ? *text
                                      : std::string();
    const Json* marks = member(item, "marks");
    if (marks == nullptr || !marks->is_array() || marks->empty())
      return KvzIrNode::text(std::move(t));
    const auto& list = marks->get_ref<const Json::array_t&>();
    // Nearly every mark is one level of the tree, and the editor sets each
    // mark type at most once on a text. A longer list can only be hostile: it
    // is refused, in the words of the writer's depth refusal, before anything
    // is built from it or logged about it.
    if (list.size() > kMaxContentDepth) return fail(std::string(kDepthLimitText));

    // The ruby is the innermost layer wherever its mark stands.
    std::optional<KvzIrNode> node;
    for (const Json& mark : list) {
      if (mark.is_object() && type_of(mark) == "ruby") {
        const Json* attrs = member(mark, "attrs");
        const std::string* reading = attrs != nullptr ? string_member(*attrs, "ruby") : nullptr;
        node = KvzIrNode::ruby_of(t, reading != nullptr ? std::string_view(*reading) : "");
        break;
      }
    }
    if (!node) node = KvzIrNode::text(std::move(t));

    std::vector<Wrapper> wrappers;
    wrappers.reserve(list.size());
    for (const Json& mark : list) {
      if (auto w = wrapper(mark)) wrappers.push_back(std::move(*w));
    }
    // The first mark is the outermost wrapper, so wrap from the last one out.
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it)
      node = wrap(std::move(*it), std::move(*node));
    return std::move(*node);
  }

  std::optional<Wrapper> wrapper(const Json& mark) {
    const std::string_view type = type_of(mark);
    const Json* attrs = member(mark, "attrs");
    if (attrs != nullptr && !attrs->is_object()) attrs = nullptr;
    using K = KvzIrKind;
    if (type == "ruby") return std::nullopt;
    if (type == "bold") return Wrapper{K::Bold, {}};
    if (type == "italic") return Wrapper{K::Italic, {}};
    if (type == "underline") return Wrapper{K::Underline, {}};
    if (type == "box") {
      Wrapper w{K::Box, {}};
      const std::size_t n = box_count_++;
      if (auto id = attr_uuid(attrs)) {
        w.box_id = *id;
      } else {
        w.box_id = derived_uuid(fmt::format("box|{}|{}", block_id_, n));
      }
      return w;
    }
    if (auto kind = ir_kind_from_name(type); kind && child_field_kind(*kind)) {
      auto record = mark_record(*kind, attrs);
      if (!record) return std::nullopt;
      return Wrapper{*kind, std::move(*record)};
    }
    warn(LogLevel::Warn, LogCode::EditorMarkStripped,
         fmt::format("[tiptap_adapter] Unsupported Tiptap mark dropped: type={}", type));
    return std::nullopt;
  }

  // Whether the kind's record holds one child node: the editor shows such a
  // kind as a mark of its own name.
  static bool child_field_kind(KvzIrKind kind) {
    return with_kind_fields(kind, false, []<class Decl>(Decl) {
      return !for_each_field<Decl>([]<class F>(const F&) { return !kIsChildNode<F>; });
    });
  }

  // The record a mark stands for, each field but the child read from the
  // mark attribute the declaration names; nothing when the editor would not
  // have kept the mark.
  static std::optional<KvzIrNode::Payload> mark_record(KvzIrKind kind, const Json* attrs) {
    return with_kind_fields(kind, std::optional<KvzIrNode::Payload>(),
                            [&]<class Decl>(Decl) -> std::optional<KvzIrNode::Payload> {
                              RecordOf<Decl> data;
                              const bool kept = for_each_field<Decl>([&]<class F>(const F& f) {
                                using T = typename F::Type;
                                if constexpr (kIsChildNode<F>) {
                                  return true;
                                } else if constexpr (std::is_same_v<T, std::string>) {
                                  auto text = mark_text(kind, attrs, f.editor);
                                  if (text) data.*f.member = std::move(*text);
                                  return text.has_value();
                                } else if constexpr (std::is_same_v<T, std::int8_t>) {
                                  auto level = font_size_level(attrs, f.editor);
                                  if (level) data.*f.member = *level;
                                  return level.has_value();
                                } else {
                                  return false;
                                }
                              });
                              if (!kept) return std::nullopt;
                              return KvzIrNode::Payload(std::move(data));
                            });
  }

  // A text attribute of a mark by the editor's rules: a colour or family
  // must be there and not empty; emphasis is also read under its older name
  // and, like a side line, has a default style.
  static std::optional<std::string> mark_text(KvzIrKind kind, const Json* attrs,
                                              std::string_view name) {
    const std::string* text = attr_string(attrs, name);
    switch (kind) {
      case KvzIrKind::Emphasis:
        if (text == nullptr) text = attr_string(attrs, "value");
        return text != nullptr ? *text : std::string("\xE3\x83\xBB");
      case KvzIrKind::SideLine:
        return text != nullptr ? *text : std::string("line");
      default:
        if (text == nullptr || text->empty()) return std::nullopt;
        return *text;
    }
  }

  static std::optional<std::int8_t> font_size_level(const Json* attrs, std::string_view name) {
    const Json* level = attrs != nullptr ? member(*attrs, name) : nullptr;
    if (level == nullptr) return std::nullopt;
    std::int64_t value = 0;
    if (level->is_number_unsigned()) {
      const auto u = level->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
      value = static_cast<std::int64_t>(u);
    } else if (level->is_number_integer()) {
      value = level->get<std::int64_t>();
    } else {
      return std::nullopt;
    }
    const auto byte = static_cast<std::int8_t>(
        static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0xFF));
    if (byte == 0) return std::nullopt;
    return static_cast<std::int8_t>(std::clamp<int>(byte, -3, 3));
  }

  static KvzIrNode wrap(Wrapper w, KvzIrNode inner) {
    switch (w.kind) {
      case KvzIrKind::Bold:
        return KvzIrNode::bold(std::move(inner));
      case KvzIrKind::Italic:
        return KvzIrNode::italic(std::move(inner));
      case KvzIrKind::Underline:
        return KvzIrNode::underline(std::move(inner));
      case KvzIrKind::Box: {
        ElementList elements;
        elements.push_back(KvzIrElement{KvzIrAttributes{w.box_id, {}}, std::move(inner)});
        return KvzIrNode::box(std::move(elements));
      }
      default:
        break;
    }
    // A kind with fields: the child goes into the record read from the mark.
    const KvzIrKind kind = w.kind;
    with_kind_fields(kind, false, [&]<class Decl>(Decl) {
      auto& data = std::get<RecordOf<Decl>>(w.record);
      for_each_field<Decl>([&]<class F>(const F& f) {
        if constexpr (kIsChildNode<F>) data.*f.member = Owned<KvzIrNode>(std::move(inner));
        return true;
      });
      inner = KvzIrNode::make(kind, std::move(w.record));
      return true;
    });
    return inner;
  }

  AdapterWarnings& warnings_;
  std::string anchor_;
  std::size_t anchor_index_ = 0;
  std::string block_id_;
  std::size_t box_count_ = 0;
  // The brackets of the warichu of the block being read, in order.
  std::vector<std::string> warichu_brackets_;
  // Editor blocks met so far, nested ones included.
  std::size_t blocks_seen_ = 0;
  // The containers around the block being converted, outermost first, and
  // their JSON text as elements keep it.
  std::vector<Json> containers_;
  std::string container_path_;
  std::size_t indent_depth_ = 0;
  std::size_t containers_seen_ = 0;
};

// Node-file content in element form whose node is a root.
bool is_element_form_root(const Json& value) {
  if (!value.is_object() || member(value, "type") != nullptr) return false;
  const Json* node = member(value, "node");
  return node != nullptr && node->is_object() && type_of(*node) == "root";
}

}  // namespace

Result<KvzIrNode> tiptap_blocks_to_ir(const Json& doc, AdapterWarnings& warnings) {
  return ToIr(warnings).doc(doc);
}

Result<ElementList> tiptap_block_to_ir(const Json& block, BlockConversionState& state,
                                       AdapterWarnings& warnings) {
  return ToIr(warnings, state).top_block(block, state);
}

Result<Json> tiptap_to_ir(const Json& doc, AdapterWarnings& warnings) {
  Result<KvzIrNode> root = [&]() -> Result<KvzIrNode> {
    if (doc.is_object() && type_of(doc) == "root") {
      auto node = parse_ir_node(doc);
      if (!node) return fail(fmt::format("K-IR schema validation failed: {}", node.error()));
      return node;
    }
    if (is_element_form_root(doc)) {
      auto node = parse_ir_content(doc);
      if (!node) return fail(fmt::format("K-IR schema validation failed: {}", node.error()));
      return node;
    }
    return tiptap_blocks_to_ir(doc, warnings);
  }();
  if (!root) return std::unexpected(std::move(root.error()));
  return ir_node_to_json(*root);
}

Result<ElementList> tiptap_block_to_ir(const Json& block, BlockConversionState& state) {
  LoggedWarnings warnings;
  return tiptap_block_to_ir(block, state, warnings);
}

Result<Json> tiptap_to_ir(const Json& doc) {
  LoggedWarnings warnings;
  return tiptap_to_ir(doc, warnings);
}

}  // namespace vp::document
