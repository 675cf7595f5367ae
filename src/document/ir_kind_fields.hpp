#pragma once
// The named fields of every kind that carries them, in written order. The
// reader, the writer and the editor adapter all work from these declarations,
// so a kind's fields are listed here and nowhere else: a new field needs its
// member in the kind's record (ir_node.hpp) and its line below.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "document/ir_kind.hpp"
#include "document/ir_node.hpp"

namespace vp::document {

// One field: the key it is stored under, the member of the kind's record that
// holds it, and, for a kind the editor shows as a mark, the name of the mark
// attribute holding it (empty: the editor has no place for it).
template <class D, class T>
struct Field {
  using Data = D;
  using Type = T;
  std::string_view name;
  T D::*member;
  std::string_view editor;
};

template <class D, class T>
constexpr Field<D, T> field(std::string_view name, T D::*member, std::string_view editor = {}) {
  return {name, member, editor};
}

// KindFields<K>::fields: the fields of kind K. Exactly the kinds whose payload
// form is Fields have one.
template <KvzIrKind K>
struct KindFields {};

template <>
struct KindFields<KvzIrKind::Ruby> {
  static constexpr std::tuple fields{field("base", &RubyData::base),
                                     field("text", &RubyData::text)};
};
template <>
struct KindFields<KvzIrKind::Color> {
  static constexpr std::tuple fields{field("color", &ColorData::color, "color"),
                                     field("content", &ColorData::content)};
};
template <>
struct KindFields<KvzIrKind::BackgroundColor> : KindFields<KvzIrKind::Color> {};
template <>
struct KindFields<KvzIrKind::Heading> {
  static constexpr std::tuple fields{field("level", &HeadingData::level),
                                     field("content", &HeadingData::content)};
};
template <>
struct KindFields<KvzIrKind::Indentation> {
  static constexpr std::tuple fields{field("chars", &IndentationData::chars),
                                     field("content", &IndentationData::content)};
};
template <>
struct KindFields<KvzIrKind::Alignment> {
  static constexpr std::tuple fields{field("align", &AlignmentData::align),
                                     field("content", &AlignmentData::content)};
};
template <>
struct KindFields<KvzIrKind::Image> {
  static constexpr std::tuple fields{field("src", &ImageData::src), field("alt", &ImageData::alt)};
};
template <>
struct KindFields<KvzIrKind::Video> {
  static constexpr std::tuple fields{field("src", &VideoData::src),
                                     field("provider", &VideoData::provider)};
};
template <>
struct KindFields<KvzIrKind::Block> {
  static constexpr std::tuple fields{field("feature", &BlockData::feature),
                                     field("children", &BlockData::children)};
};
template <>
struct KindFields<KvzIrKind::Emphasis> {
  static constexpr std::tuple fields{field("style", &StyleData::style, "emphasis"),
                                     field("content", &StyleData::content)};
};
template <>
struct KindFields<KvzIrKind::SideLine> {
  static constexpr std::tuple fields{field("style", &StyleData::style, "side_line"),
                                     field("content", &StyleData::content)};
};
template <>
struct KindFields<KvzIrKind::FontSize> {
  static constexpr std::tuple fields{field("level", &FontSizeData::level, "level"),
                                     field("content", &FontSizeData::content)};
};
template <>
struct KindFields<KvzIrKind::FontFamily> {
  static constexpr std::tuple fields{field("family", &FontFamilyData::family, "family"),
                                     field("content", &FontFamilyData::content)};
};
template <>
struct KindFields<KvzIrKind::Table> {
  static constexpr std::tuple fields{field("content", &TableData::content)};
};

template <KvzIrKind K>
concept HasFields = requires {
  KindFields<K>::fields;
};

// The record type of a declaration.
template <class Decl>
using RecordOf =
    typename std::tuple_element_t<0, std::remove_cvref_t<decltype(Decl::fields)>>::Data;

// A field holding the one child node of a kind the editor shows as a mark.
template <class F>
inline constexpr bool kIsChildNode = std::is_same_v<typename F::Type, Owned<KvzIrNode>>;

// Calls `f(KindFields<K>{})` for the run-time `kind` when it has fields and
// returns what `f` returns; returns `otherwise` for every other kind.
template <class R, class F>
R with_kind_fields(KvzIrKind kind, R otherwise, F&& f) {
  return [&]<std::size_t... I>(std::index_sequence<I...>)->R {
    R out = std::move(otherwise);
    auto try_one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
      if (static_cast<std::size_t>(kind) != J) return false;
      if constexpr (HasFields<static_cast<KvzIrKind>(J)>) {
        out = f(KindFields<static_cast<KvzIrKind>(J)>{});
      }
      return true;
    };
    (try_one(std::integral_constant<std::size_t, I>{}) || ...);
    return out;
  }
  (std::make_index_sequence<kKindCount>{});
}

// Calls `f(field)` for each field of the declaration, in order, while it
// returns true; false when one did not.
template <class Decl, class F>
bool for_each_field(F&& f) {
  return std::apply([&](const auto&... fs) { return (f(fs) && ...); }, Decl::fields);
}

// Calls `f(field)` for field `index` of the declaration (false: no such field).
template <class Decl, class F>
bool with_field(std::size_t index, F&& f) {
  std::size_t i = 0;
  return std::apply([&](const auto&... fs) { return ((i++ == index && f(fs)) || ...); },
                    Decl::fields);
}

// The stored keys of the declaration, in order.
template <class Decl>
constexpr auto field_names() {
  return std::apply(
      [](const auto&... fs) { return std::array<std::string_view, sizeof...(fs)>{fs.name...}; },
      Decl::fields);
}

}  // namespace vp::document
