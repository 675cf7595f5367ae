/*
 * Builds, compares and tears down the document tree. The factories pair a kind with the payload
 * alternative that fits it and the typed views read that alternative back, so both sides must
 * agree on the pairing. Equality works down from node to record to child list, counting the ids of
 * elements. Destruction runs nested for a bounded number of levels, then moves the remaining nodes
 * onto a heap-held list that a loop empties. A ruby base is brought to one form on construction,
 * which equality relies on.
 */
#include "document/ir_node.hpp"

#include <type_traits>
#include <utility>

namespace vp::document {
namespace {

void take(NodeList& list, std::vector<KvzIrNode>& out) {
  for (KvzIrNode& n : list) out.push_back(std::move(n));
  list.clear();
}

// Only the nodes move on; the ids and extra attributes are freed here with their elements.
void take(ElementList& list, std::vector<KvzIrNode>& out) {
  for (KvzIrElement& e : list) out.push_back(std::move(e.node));
  list.clear();
}

void take(Owned<KvzIrNode>& owned, std::vector<KvzIrNode>& out) {
  // A moved-from Owned holds nothing.
  if (owned.operator->() != nullptr) out.push_back(std::move(*owned));
}

// Moves the payload's child nodes to `out`, leaving the payload without any.
void take_children(KvzIrNode::Payload& payload, std::vector<KvzIrNode>& out) {
  // Strings, empty payloads, images and videos match no branch and add nothing. A new record that
  // holds nodes under a name other than `content` needs its own branch, or its subtree would be
  // destroyed by recursion again.
  std::visit(
      [&](auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, NodeList> || std::is_same_v<P, ElementList> ||
                      std::is_same_v<P, Owned<KvzIrNode>>) {
          take(p, out);
        } else if constexpr (std::is_same_v<P, RubyData>) {
          NodeList base = p.base.release_nodes();
          take(base, out);
        } else if constexpr (std::is_same_v<P, BlockData>) {
          take(p.children, out);
        } else if constexpr (requires { p.content; }) {
          // `content` may be a node list, an element list or one owned node; overload resolution
          // picks the matching `take`.
          take(p.content, out);
        }
      },
      payload);
}

// A member made right where it stands from the text it copies: the record's
// initialisation converts, where a value made aside would be moved in.
template <class T>
struct MadeIn {
  // Only borrowed, so the source must outlive the conversion; in ruby_of that happens before the
  // factory returns.
  std::string_view text;
  // Not explicit: the conversion is the point.
  operator T() const { return T(text); }
};

// How many node destructors may run nested on one thread before the rest of
// a tree is taken apart without recursion. A level costs a few hundred bytes
// of stack.
constexpr int kMostNestedDestructors = 32;

}  // namespace

void KvzIrNode::take_apart() noexcept {
  // A tree of ordinary depth (a book's root, its sections, paragraphs of text
  // and ruby) is destroyed by the members' own destructors, nested. Only
  // below kMostNestedDestructors levels is the rest taken apart here, so that
  // no nesting, however deep, can exhaust the stack. Counting the nesting
  // costs nothing per node, where measuring each subtree's depth first would
  // walk it again at every level.
  thread_local int nested = 0;
  // With 40 bold nodes nested around a text, the first 32 see `nested` at 0 to 31 and recurse
  // through the payload reset; the 33rd sees 32 and goes on to the loop, which handles the rest.
  if (nested < kMostNestedDestructors) {
    ++nested;
    // Runs the children's destructors here, while the raised count is in force; left to the
    // member's own destruction, they would run after it was lowered.
    payload_ = std::monostate{};
    --nested;
    return;
  }
  std::vector<KvzIrNode> pending;
  take_children(payload_, pending);
  while (!pending.empty()) {
    // Moved out before the pop, because take_children appends to `pending` and may reallocate it.
    KvzIrNode node = std::move(pending.back());
    pending.pop_back();
    take_children(node.payload_, pending);
    // `node` owns no nodes now, so its own destructor frees only itself.
  }
}

RubyBase::RubyBase(NodeList nodes) {
  // The kind is tested because a note, gaiji or kaeriten holds a string too: one text "a" becomes
  // the string "a", while one note "a", or two texts, stays a list.
  if (nodes.size() == 1 && nodes.front().kind() == KvzIrKind::Text) {
    form_ = std::move(std::get<std::string>(nodes.front().payload()));
  } else {
    form_ = std::move(nodes);
  }
}

std::size_t RubyBase::size() const {
  const NodeList* nodes = list();
  // A plain base counts as its one text node, so empty() is false even when that text is ""; a
  // default-made base has size 0.
  return nodes != nullptr ? nodes->size() : 1;
}

std::string RubyBase::text() const {
  if (const std::string* text = plain()) return *text;
  std::string out;
  for (const KvzIrNode& n : *list()) {
    // Only direct text nodes count: text "a", bold "b", text "c" gives "ac".
    if (n.kind() == KvzIrKind::Text) out += n.text_value();
  }
  return out;
}

NodeList RubyBase::release_nodes() {
  NodeList* nodes = std::get_if<NodeList>(&form_);
  // A plain base keeps its text and yields no nodes.
  if (nodes == nullptr) return {};
  return std::exchange(*nodes, {});
}

KvzIrAttributes KvzIrAttributes::fresh() { return KvzIrAttributes{new_uuid_v7(), {}}; }

// The variant compares which form is held before the value, so a string never equals a list; the
// collapsing in RubyBase's constructor keeps that from separating equal bases.
bool operator==(const RubyData& a, const RubyData& b) {
  return a.base == b.base && a.text == b.text;
}
bool operator==(const ColorData& a, const ColorData& b) {
  return a.color == b.color && a.content == b.content;
}
bool operator==(const HeadingData& a, const HeadingData& b) {
  return a.level == b.level && a.content == b.content;
}
bool operator==(const IndentationData& a, const IndentationData& b) {
  return a.chars == b.chars && a.content == b.content;
}
bool operator==(const AlignmentData& a, const AlignmentData& b) {
  return a.align == b.align && a.content == b.content;
}
bool operator==(const ImageData& a, const ImageData& b) { return a.src == b.src && a.alt == b.alt; }
bool operator==(const VideoData& a, const VideoData& b) {
  return a.src == b.src && a.provider == b.provider;
}
bool operator==(const BlockData& a, const BlockData& b) {
  return a.feature == b.feature && a.children == b.children;
}
bool operator==(const StyleData& a, const StyleData& b) {
  return a.style == b.style && a.content == b.content;
}
bool operator==(const FontSizeData& a, const FontSizeData& b) {
  return a.level == b.level && a.content == b.content;
}
bool operator==(const FontFamilyData& a, const FontFamilyData& b) {
  return a.family == b.family && a.content == b.content;
}
bool operator==(const TableData& a, const TableData& b) { return a.content == b.content; }

// The kind must be compared as well, since payloads overlap: color and background_color with the
// same "red" and child hold equal ColorData, and a text and a note of "a" hold equal strings.
bool operator==(const KvzIrNode& a, const KvzIrNode& b) {
  return a.kind_ == b.kind_ && a.payload_ == b.payload_;
}

// The list is given explicitly because a default-made payload would hold std::monostate, on which
// nodes() throws.
KvzIrNode::KvzIrNode() : kind_(KvzIrKind::Paragraph), payload_(NodeList{}) {}

// Nothing checks the pair; with a payload of another form, the typed views for that kind throw
// std::bad_variant_access later.
KvzIrNode KvzIrNode::make(KvzIrKind kind, Payload payload) {
  return KvzIrNode(kind, std::move(payload));
}

KvzIrNode KvzIrNode::root(ElementList elements) { return {KvzIrKind::Root, std::move(elements)}; }
KvzIrNode KvzIrNode::paragraph(NodeList nodes) { return {KvzIrKind::Paragraph, std::move(nodes)}; }
KvzIrNode KvzIrNode::text(std::string text) { return {KvzIrKind::Text, std::move(text)}; }
// A base of one text node is stored as its string, so this equals ruby_of with the same two texts.
KvzIrNode KvzIrNode::ruby(NodeList base, std::string reading) {
  return {KvzIrKind::Ruby, std::in_place_type<RubyData>, RubyBase(std::move(base)),
          std::move(reading)};
}

KvzIrNode KvzIrNode::ruby_of(std::string_view base, std::string_view reading) {
  return {KvzIrKind::Ruby, std::in_place_type<RubyData>, MadeIn<RubyBase>{base},
          MadeIn<std::string>{reading}};
}
// Owned puts the inner node on the heap, which lets a node's payload refer to its own type.
KvzIrNode KvzIrNode::bold(KvzIrNode inner) {
  return {KvzIrKind::Bold, Owned<KvzIrNode>(std::move(inner))};
}
KvzIrNode KvzIrNode::italic(KvzIrNode inner) {
  return {KvzIrKind::Italic, Owned<KvzIrNode>(std::move(inner))};
}
KvzIrNode KvzIrNode::underline(KvzIrNode inner) {
  return {KvzIrKind::Underline, Owned<KvzIrNode>(std::move(inner))};
}
KvzIrNode KvzIrNode::color(std::string color, KvzIrNode inner) {
  return {KvzIrKind::Color, ColorData{std::move(color), Owned<KvzIrNode>(std::move(inner))}};
}
KvzIrNode KvzIrNode::background_color(std::string color, KvzIrNode inner) {
  return {KvzIrKind::BackgroundColor,
          ColorData{std::move(color), Owned<KvzIrNode>(std::move(inner))}};
}
KvzIrNode KvzIrNode::note(std::string text) { return {KvzIrKind::Note, std::move(text)}; }
KvzIrNode KvzIrNode::heading(std::uint8_t level, NodeList content) {
  return {KvzIrKind::Heading, HeadingData{level, std::move(content)}};
}
KvzIrNode KvzIrNode::indentation(std::int32_t chars, ElementList content) {
  return {KvzIrKind::Indentation, IndentationData{chars, std::move(content)}};
}
KvzIrNode KvzIrNode::gaiji(std::string name) { return {KvzIrKind::Gaiji, std::move(name)}; }
KvzIrNode KvzIrNode::kaeriten(std::string text) { return {KvzIrKind::Kaeriten, std::move(text)}; }
KvzIrNode KvzIrNode::alignment(std::string align, ElementList content) {
  return {KvzIrKind::Alignment, AlignmentData{std::move(align), std::move(content)}};
}
KvzIrNode KvzIrNode::warichu(NodeList nodes) { return {KvzIrKind::Warichu, std::move(nodes)}; }
KvzIrNode KvzIrNode::page_break() { return {KvzIrKind::PageBreak, std::monostate{}}; }
KvzIrNode KvzIrNode::rule() { return {KvzIrKind::Rule, std::monostate{}}; }
KvzIrNode KvzIrNode::image(std::string src, std::string alt) {
  return {KvzIrKind::Image, ImageData{std::move(src), std::move(alt)}};
}
KvzIrNode KvzIrNode::video(std::string src, std::string provider) {
  return {KvzIrKind::Video, VideoData{std::move(src), std::move(provider)}};
}
KvzIrNode KvzIrNode::block(Feature feature, ElementList children) {
  return {KvzIrKind::Block, BlockData{feature, std::move(children)}};
}
KvzIrNode KvzIrNode::emphasis(std::string style, KvzIrNode inner) {
  return {KvzIrKind::Emphasis, StyleData{std::move(style), Owned<KvzIrNode>(std::move(inner))}};
}
KvzIrNode KvzIrNode::side_line(std::string style, KvzIrNode inner) {
  return {KvzIrKind::SideLine, StyleData{std::move(style), Owned<KvzIrNode>(std::move(inner))}};
}
KvzIrNode KvzIrNode::font_size(std::int8_t level, KvzIrNode inner) {
  return {KvzIrKind::FontSize, FontSizeData{level, Owned<KvzIrNode>(std::move(inner))}};
}
KvzIrNode KvzIrNode::font_family(std::string family, KvzIrNode inner) {
  return {KvzIrKind::FontFamily,
          FontFamilyData{std::move(family), Owned<KvzIrNode>(std::move(inner))}};
}
KvzIrNode KvzIrNode::table(ElementList content) {
  return {KvzIrKind::Table, TableData{std::move(content)}};
}
KvzIrNode KvzIrNode::box(ElementList elements) { return {KvzIrKind::Box, std::move(elements)}; }

// These views test the payload's form, not the kind. Lists inside records, such as those of Block
// or Table, are reached through fields<T>() instead.
const ElementList& KvzIrNode::elements() const { return std::get<ElementList>(payload_); }
const NodeList& KvzIrNode::nodes() const { return std::get<NodeList>(payload_); }
const std::string& KvzIrNode::text_value() const { return std::get<std::string>(payload_); }
// Not for a moved-from node, whose Owned is null.
const KvzIrNode& KvzIrNode::inner() const { return *std::get<Owned<KvzIrNode>>(payload_); }

// Because elements compare their ids too, wrapping the same node twice gives two unequal elements.
KvzIrElement KvzIrElement::with_fresh_id(KvzIrNode node) {
  return KvzIrElement{KvzIrAttributes::fresh(), std::move(node)};
}

}  // namespace vp::document
