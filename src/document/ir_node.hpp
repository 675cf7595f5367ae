#pragma once
// The document representation ("K-IR"): a tree of typed nodes in which every
// block-level member is an element carrying an id and extra attributes. A node
// owns its payload outright; there is no sharing and there are no cycles, so
// copies are deep and equality compares whole subtrees.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/uuid.hpp"
#include "document/feature.hpp"
#include "document/ir_kind.hpp"

namespace vp::document {

// A single owned value with value semantics (deep copy, deep equality); it is
// never empty.
template <class T>
class Owned {
 public:
  Owned() : ptr_(std::make_unique<T>()) {}
  explicit Owned(T value) : ptr_(std::make_unique<T>(std::move(value))) {}
  Owned(const Owned& other) : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
  Owned(Owned&& other) noexcept = default;
  Owned& operator=(const Owned& other) {
    if (this != &other) ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
    return *this;
  }
  Owned& operator=(Owned&& other) noexcept = default;
  ~Owned() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

  friend bool operator==(const Owned& a, const Owned& b) {
    if (!a.ptr_ || !b.ptr_) return a.ptr_ == b.ptr_;
    return *a.ptr_ == *b.ptr_;
  }

 private:
  // A moved-from Owned holds null until it is assigned again: moving stays
  // cheap, and copying or comparing one is still safe.
  std::unique_ptr<T> ptr_;
};

struct KvzIrNode;
struct KvzIrElement;
using NodeList = std::vector<KvzIrNode>;
using ElementList = std::vector<KvzIrElement>;

struct KvzIrAttributes {
  Uuid id;
  // Keys are unique; the sorted map also makes writing deterministic, so an
  // unchanged document always serialises to the same bytes.
  std::map<std::string, std::string> extra;

  // A new version 7 id and no extra attributes.
  static KvzIrAttributes fresh();

  friend bool operator==(const KvzIrAttributes&, const KvzIrAttributes&) = default;
};

// A ruby's base. Almost every base is one plain text, and that is held here
// as the string: a book has tens of thousands of rubies, and a list per base
// was a heap block each to make and to free again. Any other base keeps its
// nodes. A base of one text node is always held as the text, however it was
// made, so equal bases compare equal.
class RubyBase {
 public:
  // A base of no nodes.
  RubyBase() = default;
  explicit RubyBase(std::string_view text) : form_(std::in_place_type<std::string>, text) {}
  explicit RubyBase(NodeList nodes);

  // The text when the base is one plain text node, else null.
  [[nodiscard]] const std::string* plain() const { return std::get_if<std::string>(&form_); }
  // The nodes of a base that is not one plain text, else null.
  [[nodiscard]] const NodeList* list() const { return std::get_if<NodeList>(&form_); }
  // The same, for changing those nodes in place; a change that would leave
  // the base one plain text node makes the base anew instead.
  [[nodiscard]] NodeList* list() { return std::get_if<NodeList>(&form_); }
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool empty() const { return size() == 0; }
  // The text of the base's text nodes, in order.
  [[nodiscard]] std::string text() const;
  // Calls `f` with the base's nodes as a span and returns what it returns; a
  // plain base shows its text as one text node made for the call.
  template <class F>
  decltype(auto) with_nodes(F&& f) const;
  // Moves the nodes out of a base that is not plain, leaving it empty.
  NodeList release_nodes();

  friend bool operator==(const RubyBase&, const RubyBase&) = default;

 private:
  std::variant<NodeList, std::string> form_;
};

// The records of the kinds that carry named fields; ir_kind_fields.hpp
// declares their keys and the order they are written in.
struct RubyData {
  RubyBase base;
  std::string text;
};
struct ColorData {  // Color and BackgroundColor
  std::string color;
  Owned<KvzIrNode> content;
};
struct HeadingData {
  std::uint8_t level = 0;
  NodeList content;
};
struct IndentationData {
  std::int32_t chars = 0;
  ElementList content;
};
struct AlignmentData {
  std::string align;
  ElementList content;
};
struct ImageData {
  std::string src;
  std::string alt;
};
struct VideoData {
  std::string src;
  std::string provider;
};
struct BlockData {
  Feature feature = Feature::Body;
  ElementList children;
};
struct StyleData {  // Emphasis and SideLine
  std::string style;
  Owned<KvzIrNode> content;
};
struct FontSizeData {
  std::int8_t level = 0;
  Owned<KvzIrNode> content;
};
struct FontFamilyData {
  std::string family;
  Owned<KvzIrNode> content;
};
struct TableData {
  ElementList content;
};

bool operator==(const RubyData&, const RubyData&);
bool operator==(const ColorData&, const ColorData&);
bool operator==(const HeadingData&, const HeadingData&);
bool operator==(const IndentationData&, const IndentationData&);
bool operator==(const AlignmentData&, const AlignmentData&);
bool operator==(const ImageData&, const ImageData&);
bool operator==(const VideoData&, const VideoData&);
bool operator==(const BlockData&, const BlockData&);
bool operator==(const StyleData&, const StyleData&);
bool operator==(const FontSizeData&, const FontSizeData&);
bool operator==(const FontFamilyData&, const FontFamilyData&);
bool operator==(const TableData&, const TableData&);

struct KvzIrNode {
  using Payload =
      std::variant<std::monostate,    // PageBreak, Rule
                   ElementList,       // Root, Box
                   NodeList,          // Paragraph, Warichu
                   std::string,       // Text, Note, Gaiji, Kaeriten
                   Owned<KvzIrNode>,  // Bold, Italic, Underline
                   RubyData, ColorData, HeadingData, IndentationData, AlignmentData, ImageData,
                   VideoData, BlockData, StyleData, FontSizeData, FontFamilyData, TableData>;

  // An empty paragraph; use the factories below for every other node.
  KvzIrNode();

  // Trees can be far deeper than the call stack (a hostile editor document,
  // a tree built in memory), so a node takes its subtree apart with a stack
  // of its own instead of one destructor call per level. A node that owns no
  // nodes, as nearly every node of a book, is only its payload to free: that
  // costs no call.
  ~KvzIrNode() {
    if (owns_nodes()) take_apart();
  }
  KvzIrNode(const KvzIrNode&) = default;
  KvzIrNode(KvzIrNode&&) noexcept = default;
  KvzIrNode& operator=(const KvzIrNode&) = default;
  KvzIrNode& operator=(KvzIrNode&&) noexcept = default;

  static KvzIrNode root(ElementList elements);
  static KvzIrNode paragraph(NodeList nodes);
  static KvzIrNode text(std::string text);
  // The same, the string made right in the payload from the bytes it copies:
  // a parse makes one per word.
  static KvzIrNode text_of(std::string_view text) {
    return {KvzIrKind::Text, std::in_place_type<std::string>, text};
  }
  static KvzIrNode ruby(NodeList base, std::string reading);
  // A ruby over one text, both strings made right in the payload: a parse
  // makes one per word of ruby.
  static KvzIrNode ruby_of(std::string_view base, std::string_view reading);
  static KvzIrNode bold(KvzIrNode inner);
  static KvzIrNode italic(KvzIrNode inner);
  static KvzIrNode underline(KvzIrNode inner);
  static KvzIrNode color(std::string color, KvzIrNode inner);
  static KvzIrNode background_color(std::string color, KvzIrNode inner);
  static KvzIrNode note(std::string text);
  static KvzIrNode heading(std::uint8_t level, NodeList content);
  static KvzIrNode indentation(std::int32_t chars, ElementList content);
  static KvzIrNode gaiji(std::string name);
  static KvzIrNode kaeriten(std::string text);
  static KvzIrNode alignment(std::string align, ElementList content);
  static KvzIrNode warichu(NodeList nodes);
  static KvzIrNode page_break();
  static KvzIrNode rule();
  static KvzIrNode image(std::string src, std::string alt);
  static KvzIrNode video(std::string src, std::string provider);
  static KvzIrNode block(Feature feature, ElementList children);
  static KvzIrNode emphasis(std::string style, KvzIrNode inner);
  static KvzIrNode side_line(std::string style, KvzIrNode inner);
  static KvzIrNode font_size(std::int8_t level, KvzIrNode inner);
  static KvzIrNode font_family(std::string family, KvzIrNode inner);
  static KvzIrNode table(ElementList content);
  static KvzIrNode box(ElementList elements);

  // Builds a node from its kind and a payload of the matching form; the
  // reader uses it. The caller guarantees that the pair fits.
  static KvzIrNode make(KvzIrKind kind, Payload payload);

  [[nodiscard]] KvzIrKind kind() const noexcept { return kind_; }
  [[nodiscard]] const Payload& payload() const noexcept { return payload_; }
  [[nodiscard]] Payload& payload() noexcept { return payload_; }

  // Typed views of the payload; each is only valid for the kinds named.
  [[nodiscard]] const ElementList& elements() const;    // Root, Box
  [[nodiscard]] const NodeList& nodes() const;          // Paragraph, Warichu
  [[nodiscard]] const std::string& text_value() const;  // Text, Note, Gaiji, Kaeriten
  [[nodiscard]] const KvzIrNode& inner() const;         // Bold, Italic, Underline
  template <class T>
  [[nodiscard]] const T& fields() const {
    return std::get<T>(payload_);
  }

  friend bool operator==(const KvzIrNode& a, const KvzIrNode& b);

 private:
  // The payload is made in place from the alternative it is given: a parse
  // makes a node per word of ruby, and each extra move of a payload costs.
  template <class T>
  KvzIrNode(KvzIrKind kind, T&& value) : kind_(kind), payload_(std::forward<T>(value)) {}
  // A record made from its members right inside the payload.
  template <class T, class... Members>
  KvzIrNode(KvzIrKind kind, std::in_place_type_t<T> type, Members&&... members)
      : kind_(kind), payload_(type, std::forward<Members>(members)...) {}

  // False for text and the other leaves, and for a ruby over one plain text.
  [[nodiscard]] bool owns_nodes() const noexcept {
    if (std::holds_alternative<std::string>(payload_) ||
        std::holds_alternative<std::monostate>(payload_)) {
      return false;
    }
    const auto* ruby = std::get_if<RubyData>(&payload_);
    return ruby == nullptr || ruby->base.plain() == nullptr;
  }
  void take_apart() noexcept;

  KvzIrKind kind_;
  Payload payload_;
};

struct KvzIrElement {
  KvzIrAttributes attributes;
  KvzIrNode node;

  // The node with fresh attributes (a new version 7 id, no extra).
  static KvzIrElement with_fresh_id(KvzIrNode node);

  friend bool operator==(const KvzIrElement&, const KvzIrElement&) = default;
};

template <class F>
decltype(auto) RubyBase::with_nodes(F&& f) const {
  if (const std::string* text = plain()) {
    const KvzIrNode node = KvzIrNode::text_of(*text);
    return std::forward<F>(f)(std::span<const KvzIrNode>(&node, 1));
  }
  return std::forward<F>(f)(std::span<const KvzIrNode>(*list()));
}

}  // namespace vp::document
