// Document -> editor JSON.

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "document/adapter_warning_route.hpp"
#include "document/ir_kind_fields.hpp"
#include "document/ir_writer.hpp"
#include "document/json_build.hpp"
#include "document/tiptap_adapter.hpp"

namespace vp::document {
namespace {

using build::put;
using logging::LogCode;
using logging::LogLevel;

Json text_json(std::string_view s) { return Json(std::string(s)); }

Json type_only(std::string_view type) {
  Json out = build::object(1);
  put(out, "type", text_json(type));
  return out;
}

Json mark(std::string_view type, std::string_view attr, Json value) {
  Json attrs = build::object(1);
  put(attrs, attr, std::move(value));
  Json out = build::object(2);
  put(out, "type", text_json(type));
  put(out, "attrs", std::move(attrs));
  return out;
}

Json image_attrs(const std::string* id, const ImageData& image) {
  Json attrs = build::object(5);
  if (id != nullptr) put(attrs, "id", Json(*id));
  put(attrs, "assetId", Json(image.src));
  // The editor's image has an alt of its own; carried only when there is one.
  if (!image.alt.empty()) put(attrs, "alt", Json(image.alt));
  put(attrs, "width", Json("auto"));
  put(attrs, "height", Json(nullptr));
  return attrs;
}

// The child node of a kind whose record holds one (the editor shows such a
// kind as a mark); null for every other kind.
const KvzIrNode* child_node(const KvzIrNode& n) {
  return with_kind_fields(n.kind(), static_cast<const KvzIrNode*>(nullptr),
                          [&]<class Decl>(Decl) -> const KvzIrNode* {
                            const auto* data = std::get_if<RecordOf<Decl>>(&n.payload());
                            const KvzIrNode* child = nullptr;
                            for_each_field<Decl>([&]<class F>(const F& f) {
                              if constexpr (kIsChildNode<F>) {
                                if (data != nullptr) child = &*(data->*f.member);
                              }
                              return true;
                            });
                            return child;
                          });
}

// The editor mark of a kind whose record holds one child node: the kind's
// name as its type and every other field as the attribute the declaration
// names. Nothing for other kinds, or when a field has no place in the
// editor, so that the node travels opaquely instead of losing it.
std::optional<Json> field_mark(const KvzIrNode& n) {
  return with_kind_fields(
      n.kind(), std::optional<Json>(), [&]<class Decl>(Decl) -> std::optional<Json> {
        const auto* data = std::get_if<RecordOf<Decl>>(&n.payload());
        if (data == nullptr) return std::nullopt;
        constexpr std::size_t count =
            std::tuple_size_v<std::remove_cvref_t<decltype(Decl::fields)>>;
        Json attrs = build::object(count - 1);
        bool has_child = false;
        const bool shown = for_each_field<Decl>([&]<class F>(const F& f) {
          using T = typename F::Type;
          if constexpr (kIsChildNode<F>) {
            has_child = true;
            return true;
          } else if constexpr (std::is_same_v<T, std::string> || std::is_integral_v<T>) {
            if (f.editor.empty()) return false;
            put(attrs, f.editor, Json(data->*f.member));
            return true;
          } else {
            return false;
          }
        });
        if (!shown || !has_child) return std::nullopt;
        Json out = build::object(2);
        put(out, "type", text_json(ir_kind_name(n.kind())));
        put(out, "attrs", std::move(attrs));
        return out;
      });
}

// Bits of the mark types already on a run: the editor keeps one mark of a
// type per text node, so a run that needs two is carried opaquely.
unsigned mark_bit(KvzIrKind kind) { return 1u << static_cast<unsigned>(kind); }

// Where each mark stands in the editor's schema (ui/src/editor/extensions.ts;
// its marks test holds the same list). The editor sorts the marks of a text
// by this order, outermost first, so a run nested in another order would be
// saved nested the editor's way: it is carried opaquely instead.
int mark_rank(KvzIrKind kind) {
  using K = KvzIrKind;
  constexpr K order[] = {K::Bold,  K::Italic,          K::SideLine,   K::Emphasis,
                         K::Box,   K::FontSize,        K::FontFamily, K::Underline,
                         K::Color, K::BackgroundColor, K::Ruby};
  for (int i = 0; i < static_cast<int>(std::size(order)); ++i) {
    if (order[i] == kind) return i;
  }
  return -1;
}

// The containers an element sits in, read from its extra attribute; nothing
// when the text is not a list of container entries.
std::optional<std::vector<Json>> read_container_path(const std::string& text) {
  auto value = json::parse(text);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<Json> path;
  path.reserve(value->size());
  for (Json& entry : value->get_ref<Json::array_t&>()) {
    const std::string* type = build::string_member(entry, "type");
    const Json* n = build::member(entry, "n");
    const Json* attrs = build::member(entry, "attrs");
    if (type == nullptr || !is_editor_container(*type) || n == nullptr ||
        !n->is_number_unsigned() || (attrs != nullptr && !attrs->is_object())) {
      return std::nullopt;
    }
    path.push_back(std::move(entry));
  }
  return path;
}

// The editor node of an entry ({"type", "attrs"} of a container or of a code
// block), with `id` first among the attributes when there is one, and an
// empty `content`.
Json editor_node(const Json& entry, const std::string* id) {
  const Json* kept = build::member(entry, "attrs");
  Json out = build::object(3);
  put(out, "type", entry.at("type"));
  if (id != nullptr || kept != nullptr) {
    Json attrs = build::object(1 + (kept != nullptr ? kept->size() : 0));
    if (id != nullptr) put(attrs, "id", Json(*id));
    if (kept != nullptr) {
      for (const auto& [key, value] : kept->items()) put(attrs, key, value);
    }
    put(out, "attrs", std::move(attrs));
  }
  put(out, "content", build::array(0));
  return out;
}

class ToEditor {
 public:
  explicit ToEditor(AdapterWarnings& warnings) : warnings_(warnings) {}

  Json doc(const KvzIrNode& node) {
    Json content;
    if (node.kind() == KvzIrKind::Root) {
      const ElementList& elements = node.elements();
      content = build::array(elements.size());
      for (const KvzIrElement& e : elements) place(e, content);
      while (!open_.empty()) close_container(content);
    } else {
      content = build::array(1);
      if (auto b = block(KvzIrElement::with_fresh_id(node))) build::push(content, std::move(*b));
    }
    Json out = build::object(2);
    put(out, "type", Json("doc"));
    put(out, "content", std::move(content));
    return out;
  }

 private:
  // Puts the block of a root element where it stood in the editor: inside
  // the containers its extra attribute names, opening and closing them as
  // the elements go by.
  void place(const KvzIrElement& e, Json& content) {
    std::vector<Json> path;
    std::optional<KvzIrElement> rest;  // the element without its containers
    const auto found = e.attributes.extra.find(std::string(kEditorContainersKey));
    if (found != e.attributes.extra.end()) {
      if (auto read = read_container_path(found->second)) {
        path = std::move(*read);
        rest = e;
        rest->attributes.extra.erase(std::string(kEditorContainersKey));
      }
    }
    std::size_t common = 0;
    while (common < open_.size() && common < path.size() && open_[common].entry == path[common])
      ++common;
    while (open_.size() > common) close_container(content);
    for (std::size_t i = common; i < path.size(); ++i) {
      Json node = editor_node(path[i], nullptr);
      open_.push_back(Open{std::move(path[i]), std::move(node)});
    }
    if (auto b = block(rest ? *rest : e)) {
      build::push(open_.empty() ? content : open_.back().node["content"], std::move(*b));
    }
  }

  void close_container(Json& content) {
    Json node = std::move(open_.back().node);
    open_.pop_back();
    build::push(open_.empty() ? content : open_.back().node["content"], std::move(node));
  }

  std::optional<Json> block(const KvzIrElement& e) {
    if (!e.attributes.extra.empty()) {
      if (e.node.kind() == KvzIrKind::Indentation) {
        if (auto indented = indentation(e)) return indented;
      }
      if (auto code = code_block(e)) return code;
      if (auto bracketed = bracketed_block(e)) return bracketed;
      if (auto carried = text_block_with_extra(e)) return carried;
      if (auto carried = page_break_with_extra(e)) return carried;
      // Anything else the editor has no attribute for travels whole.
      return opaque_block(e);
    }
    return plain_block(e);
  }

  // A block whose only extra attribute is its warichu brackets, when every
  // bracket finds its warichu: anything else would not come back as it was.
  std::optional<Json> bracketed_block(const KvzIrElement& e) {
    const auto& extra = e.attributes.extra;
    if (extra.size() != 1) return std::nullopt;
    const auto found = extra.find(std::string(kWarichuBracketsKey));
    if (found == extra.end()) return std::nullopt;
    auto list = json::parse(found->second);
    if (!list || !list->is_array() || list->empty()) return std::nullopt;
    std::vector<std::string> brackets;
    brackets.reserve(list->size());
    for (const Json& b : *list) {
      if (!b.is_string()) return std::nullopt;
      brackets.push_back(b.get<std::string>());
    }
    brackets_ = std::move(brackets);
    next_bracket_ = 0;
    auto out = plain_block(e);
    // Each warichu found its bracket, and each bracket its warichu.
    const bool all_used = next_bracket_ == brackets_.size();
    brackets_.clear();
    next_bracket_ = 0;
    if (!out || !all_used || out->value("type", std::string()) == kOpaqueBlockType) {
      return std::nullopt;
    }
    return out;
  }

  // The element's extra attributes as the JSON text the editor carries
  // unread, but for the one named `skip`.
  static Json carried_extra(const KvzIrElement& e, std::string_view skip) {
    Json extra = build::object(e.attributes.extra.size());
    for (const auto& [key, value] : e.attributes.extra) {
      if (key != skip) put(extra, key, Json(value));
    }
    return Json(json::to_compact(extra));
  }

  // A paragraph or heading whose extra attributes (an imported book's
  // notation, say) the editor carries unread, so that its text is typed into
  // in place. The attributes the editor writes itself stay out of the
  // carried ones: its warichu give their brackets, and a code block's entry
  // or a place that no longer fits keeps the element whole.
  std::optional<Json> text_block_with_extra(const KvzIrElement& e) {
    const KvzIrKind kind = e.node.kind();
    if (kind != KvzIrKind::Paragraph && kind != KvzIrKind::Heading) return std::nullopt;
    // Left here, these did not fit their structure.
    for (std::string_view own : {kEditorBlockKey, kEditorContainersKey}) {
      if (e.attributes.extra.contains(std::string(own))) return std::nullopt;
    }
    KvzIrElement shown = e;
    auto& extra = shown.attributes.extra;
    std::erase_if(extra, [](const auto& item) { return item.first != kWarichuBracketsKey; });
    auto out = extra.empty() ? plain_block(shown) : bracketed_block(shown);
    if (!out || out->value("type", std::string()) == kOpaqueBlockType) return std::nullopt;
    put((*out)["attrs"], kExtraAttr, carried_extra(e, kWarichuBracketsKey));
    return out;
  }

  // A page break with stored notation (an imported book's own form of it)
  // is still the editor's page break; the notation rides along unread.
  std::optional<Json> page_break_with_extra(const KvzIrElement& e) {
    if (e.node.kind() != KvzIrKind::PageBreak) return std::nullopt;
    for (std::string_view own : {kEditorBlockKey, kEditorContainersKey, kWarichuBracketsKey}) {
      if (e.attributes.extra.contains(std::string(own))) return std::nullopt;
    }
    auto out = plain_block(e);
    if (!out) return std::nullopt;
    put((*out)["attrs"], kExtraAttr, carried_extra(e, {}));
    return out;
  }

  // The block of an element, its extra attributes aside.
  std::optional<Json> plain_block(const KvzIrElement& e) {
    const std::string id = e.attributes.id.to_string();
    const KvzIrNode& n = e.node;
    switch (n.kind()) {
      case KvzIrKind::Paragraph:
        return text_block("paragraph", id, nullptr, n.nodes());
      case KvzIrKind::Heading: {
        const auto& h = n.fields<HeadingData>();
        return text_block("heading", id, &h.level, h.content);
      }
      case KvzIrKind::PageBreak:
      case KvzIrKind::Rule: {
        Json attrs = build::object(1);
        put(attrs, "id", Json(id));
        Json out = build::object(2);
        put(out, "type", text_json(ir_kind_name(n.kind())));
        put(out, "attrs", std::move(attrs));
        return out;
      }
      case KvzIrKind::Image: {
        Json out = build::object(2);
        put(out, "type", Json("image"));
        put(out, "attrs", image_attrs(&id, n.fields<ImageData>()));
        return out;
      }
      case KvzIrKind::Video:
        if (auto v = video(id, n.fields<VideoData>())) return v;
        return opaque_block(e);
      case KvzIrKind::Indentation:
        if (auto indented = indentation(e)) return indented;
        return opaque_block(e);
      default:
        break;
    }
    // An inline node standing at block level: a paragraph that is unwrapped
    // again on the way back, as long as the editor keeps it a single node.
    if (auto single = exact_inline(n, 0)) {
      Json attrs = build::object(2);
      put(attrs, "id", Json(id));
      put(attrs, kBareAttr, Json(true));
      Json content = build::array(1);
      build::push(content, std::move(*single));
      Json out = build::object(3);
      put(out, "type", Json("paragraph"));
      put(out, "attrs", std::move(attrs));
      put(out, "content", std::move(content));
      return out;
    }
    return opaque_block(e);
  }

  // An indented run of blocks, editable in place when every block inside
  // has an editor form of its own; a carried block inside is no reason to
  // carry the whole run.
  std::optional<Json> indentation(const KvzIrElement& e) {
    const auto& data = e.node.fields<IndentationData>();
    if (data.content.empty()) return std::nullopt;
    // A run nested too deeply to be stored could be shown, but never saved.
    if (depth_ == 0 && !ir_node_to_value(e)) return std::nullopt;
    ++depth_;
    Json content = build::array(data.content.size());
    bool whole = true;
    for (const KvzIrElement& inner : data.content) {
      auto b = block(inner);
      if (!b) {
        whole = false;
        break;
      }
      build::push(content, std::move(*b));
    }
    --depth_;
    if (!whole) return std::nullopt;
    Json attrs = build::object(3);
    put(attrs, "id", Json(e.attributes.id.to_string()));
    put(attrs, "chars", Json(data.chars));
    if (!e.attributes.extra.empty()) put(attrs, kExtraAttr, carried_extra(e, {}));
    Json out = build::object(3);
    put(out, "type", Json("indentation"));
    put(out, "attrs", std::move(attrs));
    put(out, "content", std::move(content));
    return out;
  }

  Json text_block(std::string_view type, const std::string& id, const std::uint8_t* level,
                  const NodeList& nodes) {
    Json attrs = build::object(level != nullptr ? 2 : 1);
    put(attrs, "id", Json(id));
    if (level != nullptr) put(attrs, "level", Json(*level));
    Json content = build::array(nodes.size());
    for (const KvzIrNode& child : nodes) {
      auto exact = exact_inline(child, 0);
      // The editor joins a text to the one before it when their marks are
      // the same, and would save the two as one.
      if (exact && !content.empty() && joins(content.back(), *exact)) exact.reset();
      if (exact) {
        build::push(content, std::move(*exact));
      } else if (auto opaque = opaque_inline(child)) {
        build::push(content, std::move(*opaque));
      }
    }
    Json out = build::object(3);
    put(out, "type", text_json(type));
    put(out, "attrs", std::move(attrs));
    put(out, "content", std::move(content));
    return out;
  }

  static bool joins(const Json& before, const Json& text) {
    const std::string* a = build::string_member(before, "type");
    const std::string* b = build::string_member(text, "type");
    if (a == nullptr || b == nullptr || *a != "text" || *b != "text") return false;
    const Json* marks_a = build::member(before, "marks");
    const Json* marks_b = build::member(text, "marks");
    if (marks_a == nullptr || marks_b == nullptr) return marks_a == marks_b;
    return *marks_a == *marks_b;
  }

  // A paragraph saved from a code block, when it still is one: one plain
  // text (the editor would join two), and no extra attribute besides the
  // code block's.
  static std::optional<Json> code_block(const KvzIrElement& e) {
    const auto& extra = e.attributes.extra;
    if (extra.size() != 1 || e.node.kind() != KvzIrKind::Paragraph) return std::nullopt;
    const auto found = extra.find(std::string(kEditorBlockKey));
    if (found == extra.end()) return std::nullopt;
    auto entry = json::parse(found->second);
    if (!entry || build::string_member(*entry, "type") == nullptr ||
        *build::string_member(*entry, "type") != kCodeBlockType) {
      return std::nullopt;
    }
    const Json* attrs = build::member(*entry, "attrs");
    if (attrs != nullptr && !attrs->is_object()) return std::nullopt;
    const NodeList& nodes = e.node.nodes();
    if (nodes.size() > 1) return std::nullopt;
    for (const KvzIrNode& n : nodes) {
      if (n.kind() != KvzIrKind::Text || n.text_value().empty()) return std::nullopt;
    }
    const std::string id = e.attributes.id.to_string();
    Json out = editor_node(*entry, &id);
    Json& content = out["content"];
    for (const KvzIrNode& n : nodes) {
      Json text = build::object(2);
      put(text, "type", Json("text"));
      put(text, "text", Json(n.text_value()));
      build::push(content, std::move(text));
    }
    return out;
  }

  // The editor's video knows a YouTube address or a local asset; any other
  // provider, or an empty source, would not come back as it was.
  static std::optional<Json> video(const std::string& id, const VideoData& v) {
    if (v.src.empty() || (v.provider != "youtube" && v.provider != "local")) return std::nullopt;
    const bool youtube = v.provider == "youtube";
    Json attrs = build::object(6);
    put(attrs, "id", Json(id));
    put(attrs, "assetId", youtube ? Json(nullptr) : Json(v.src));
    put(attrs, "src", youtube ? Json(v.src) : Json(nullptr));
    put(attrs, "provider", Json(v.provider));
    put(attrs, "width", Json("100%"));
    put(attrs, "height", Json(nullptr));
    Json out = build::object(2);
    put(out, "type", Json("video"));
    put(out, "attrs", std::move(attrs));
    return out;
  }

  std::optional<Json> opaque_block(const KvzIrElement& e) {
    auto value = ir_node_to_value(e);
    if (!value) {
      warnings_.warn(
          LogLevel::Warn, LogCode::EditorMarkStripped,
          fmt::format(
              "[tiptap_adapter] Unsupported K-IR block dropped on serialize: Discriminant({})",
              ir_kind_index(e.node.kind())));
      return std::nullopt;
    }
    Json attrs = build::object(2);
    put(attrs, "id", Json(e.attributes.id.to_string()));
    put(attrs, kOpaqueBlockAttr, Json(json::to_compact(*value)));
    Json out = build::object(2);
    put(out, "type", text_json(kOpaqueBlockType));
    put(out, "attrs", std::move(attrs));
    return out;
  }

  static std::optional<Json> opaque_inline(const KvzIrNode& n) {
    auto value = ir_node_to_json(n);
    if (!value) return std::nullopt;
    Json attrs = build::object(1);
    put(attrs, kOpaqueInlineAttr, Json(json::to_compact(*value)));
    Json out = build::object(2);
    put(out, "type", text_json(kOpaqueInlineType));
    put(out, "attrs", std::move(attrs));
    return out;
  }

  // The one editor inline node that gives back exactly `n` (wrapped in the
  // marks so far, outermost first), or nothing when there is none.
  std::optional<Json> exact_inline(const KvzIrNode& n, unsigned seen) {
    const KvzIrKind kind = n.kind();
    auto wrap = [&](Json m) -> std::optional<Json> {
      if (seen & mark_bit(kind)) return std::nullopt;
      if (mark_rank(kind) <= outer_rank_) return std::nullopt;
      const int outer = std::exchange(outer_rank_, mark_rank(kind));
      marks_.push_back(std::move(m));
      const KvzIrNode& inner = [&]() -> const KvzIrNode& {
        if (kind == KvzIrKind::Box) return n.elements().front().node;
        if (const KvzIrNode* child = child_node(n)) return *child;
        return n.inner();
      }();
      auto out = exact_inline(inner, seen | mark_bit(kind));
      marks_.pop_back();
      outer_rank_ = outer;
      return out;
    };
    const bool bare = marks_.empty();
    switch (kind) {
      case KvzIrKind::Text:
        // The editor has no empty text nodes.
        if (n.text_value().empty()) return std::nullopt;
        if (n.text_value() == kLineBreakText) return hard_break();
        return text(n.text_value(), nullptr);
      case KvzIrKind::Ruby: {
        const auto& ruby = n.fields<RubyData>();
        const std::string* base = ruby.base.plain();
        if (base == nullptr || base->empty()) return std::nullopt;
        Json m = mark("ruby", "ruby", Json(ruby.text));
        return text(*base, &m);
      }
      case KvzIrKind::Bold:
      case KvzIrKind::Italic:
      case KvzIrKind::Underline:
        return wrap(type_only(ir_kind_name(kind)));
      // The editor drops these marks without a colour or family, and keeps
      // only the sizes it offers.
      case KvzIrKind::Color:
      case KvzIrKind::BackgroundColor:
        if (n.fields<ColorData>().color.empty()) return std::nullopt;
        break;
      case KvzIrKind::FontFamily:
        if (n.fields<FontFamilyData>().family.empty()) return std::nullopt;
        break;
      case KvzIrKind::FontSize: {
        const auto level = n.fields<FontSizeData>().level;
        if (level == 0 || level < -3 || level > 3) return std::nullopt;
        break;
      }
      case KvzIrKind::Box: {
        const ElementList& elements = n.elements();
        if (elements.size() != 1 || !elements.front().attributes.extra.empty()) return std::nullopt;
        return wrap(mark("box", "id", Json(elements.front().attributes.id.to_string())));
      }
      case KvzIrKind::Gaiji:
        if (!bare) return std::nullopt;
        return atom("gaiji", "value", n.text_value());
      case KvzIrKind::Kaeriten:
        if (!bare) return std::nullopt;
        return atom("kaeriten", "value", n.text_value());
      case KvzIrKind::Warichu: {
        const NodeList& nodes = n.nodes();
        if (!bare || nodes.size() != 1 || nodes.front().kind() != KvzIrKind::Text)
          return std::nullopt;
        Json attrs = build::object(2);
        put(attrs, "text", Json(nodes.front().text_value()));
        // Counted also past the end of the list, so that a list too short
        // for the block is noticed.
        put(attrs, "brackets",
            next_bracket_ < brackets_.size() ? Json(brackets_[next_bracket_])
                                             : Json(std::string(kDefaultWarichuBrackets)));
        ++next_bracket_;
        Json out = build::object(2);
        put(out, "type", Json("warichu"));
        put(out, "attrs", std::move(attrs));
        return out;
      }
      default:
        break;
    }
    if (auto m = field_mark(n)) return wrap(std::move(*m));
    // Inline images included: the editor's image is a block of its own.
    return std::nullopt;
  }

  // A text node with the marks gathered so far, then `last_mark` if given.
  Json text(const std::string& t, Json* last_mark) const {
    const bool has_marks = !marks_.empty() || last_mark != nullptr;
    Json out = build::object(has_marks ? 3 : 2);
    put(out, "type", Json("text"));
    put(out, "text", Json(t));
    if (has_marks) put(out, "marks", gathered_marks(last_mark));
    return out;
  }

  Json gathered_marks(Json* last_mark) const {
    Json all = build::array(marks_.size() + 1);
    for (const Json& m : marks_) build::push(all, m);
    if (last_mark != nullptr) build::push(all, std::move(*last_mark));
    return all;
  }

  // The document's line break, with the marks gathered so far.
  Json hard_break() const {
    Json out = build::object(marks_.empty() ? 1 : 2);
    put(out, "type", text_json(kHardBreakType));
    if (!marks_.empty()) put(out, "marks", gathered_marks(nullptr));
    return out;
  }

  static Json atom(std::string_view type, std::string_view attr, const std::string& value) {
    return mark(type, attr, Json(value));
  }

  AdapterWarnings& warnings_;
  // The stored brackets of the block being converted, and how many warichu
  // have asked for one.
  std::vector<std::string> brackets_;
  std::size_t next_bracket_ = 0;
  // The marks of the wrappers around the node being converted, outermost
  // first, and the schema rank of the innermost of them.
  std::vector<Json> marks_;
  int outer_rank_ = -1;
  // How many indented runs hold the block being converted.
  int depth_ = 0;
  // The editor containers open around the blocks being placed, outermost
  // first: the entry they were saved as and the node being filled.
  struct Open {
    Json entry;
    Json node;
  };
  std::vector<Open> open_;
};

}  // namespace

Json ir_to_tiptap(const KvzIrNode& node, AdapterWarnings& warnings) {
  return ToEditor(warnings).doc(node);
}

Json ir_to_tiptap(const KvzIrNode& node) {
  LoggedWarnings warnings;
  return ir_to_tiptap(node, warnings);
}

}  // namespace vp::document
