/*
 * Builds small document trees for tests from short calls: texts and nodes are wrapped into lists,
 * lists into elements, and elements into one large root. Ids come from plain numbers instead of a
 * generator, so a test can predict them and compare whole documents or their JSON text.
 */
#pragma once
// Shared fixtures of the document tests: fixed ids and a document that holds
// every one of the 27 kinds, nested ones included.

#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "document/ir_node.hpp"

namespace vp::document::testing {

// 00000000-0000-7000-8000-0000000000NN
inline Uuid fixed_id(unsigned n) {
  Uuid id;
  // Version 7 goes into the high half of byte 6 and the variant bits into byte 8; the number only
  // touches bytes 14 and 15.
  id.bytes[6] = 0x70;
  id.bytes[8] = 0x80;
  // High byte first: 901 is 0x385, so the id ends in 0385. Numbers above 65535 lose their upper
  // bits and would repeat an id.
  id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  id.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

inline KvzIrElement el(unsigned n, KvzIrNode node) {
  return KvzIrElement{KvzIrAttributes{fixed_id(n), {}}, std::move(node)};
}

inline NodeList nodes(std::vector<KvzIrNode> list) {
  // The list is taken by value, so its nodes can be moved out instead of copied.
  return NodeList(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}

template <class... E>
ElementList elements(E... e) {
  // The fold below appends the arguments from left to right, so the element order is the order of
  // the call.
  ElementList list;
  (list.push_back(std::move(e)), ...);
  return list;
}

inline KvzIrNode t(std::string s) { return KvzIrNode::text(std::move(s)); }

// One element per kind at block level, plus the inline kinds inside
// paragraphs and the containers holding further kinds.
inline KvzIrNode every_kind_document() {
  using N = KvzIrNode;
  // Top-level blocks count up from 1 to 17, while nested elements use 900 to 906, so no two ids
  // collide. Tests rely on these numbers: adding a block in the middle shifts the ids after it.
  unsigned id = 1;
  auto next = [&](N node) { return el(id++, std::move(node)); };
  ElementList blocks;
  blocks.push_back(next(N::paragraph(
      nodes({t("plain"), N::ruby(nodes({t("漢字")}), "かんじ"),
             N::bold(N::italic(N::underline(t("biu")))), N::color("#ff0000", t("red")),
             N::background_color("yellow", t("bg")), N::note("a note"), N::gaiji("木＋世"),
             N::kaeriten("レ"), N::warichu(nodes({t("割注")})), N::image("asset-inline", "alt"),
             N::emphasis("丸傍点", t("dots")), N::side_line("solid", t("line")),
             N::font_size(2, t("big")), N::font_family("serif", t("serif")),
             N::box(elements(el(900, t("boxed"))))}))));
  blocks.push_back(next(N::heading(2, nodes({t("Chapter"), N::bold(t("One"))}))));
  blocks.push_back(
      next(N::indentation(-2, elements(el(901, N::paragraph(nodes({t("indented")})))))));
  blocks.push_back(
      next(N::alignment("right", elements(el(902, N::paragraph(nodes({t("right")})))))));
  blocks.push_back(next(N::page_break()));
  blocks.push_back(next(N::rule()));
  blocks.push_back(next(N::image("asset-1", "")));
  blocks.push_back(next(N::video("https://youtu.be/abcdefghijk", "youtube")));
  blocks.push_back(next(N::video("asset-video", "local")));
  blocks.push_back(
      next(N::block(Feature::Vertical, elements(el(903, N::paragraph(nodes({t("12")})))))));
  blocks.push_back(next(N::table(elements(el(904, N::paragraph(nodes({t("cell")})))))));
  blocks.push_back(next(N::box(elements(el(905, t("BOX_FULL line"))))));
  blocks.push_back(next(N::root(elements(el(906, N::rule())))));
  blocks.push_back(next(N::text("bare text")));
  blocks.push_back(next(N::note("block note")));
  blocks.push_back(next(N::kaeriten("一")));
  blocks.push_back(next(N::warichu(nodes({N::paragraph(nodes({t("aozora warichu")}))}))));
  return N::root(std::move(blocks));
}

}  // namespace vp::document::testing
