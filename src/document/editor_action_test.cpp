/*
 * Pins the exact JSON text of action descriptors, since member order, null values and escaping are
 * all part of the output. One full descriptor and one with mostly different variants are compared
 * whole; the remaining variants are looked up as fragments. The last test covers the array form
 * against the single form.
 */
#include "document/editor_action.hpp"

#include <gtest/gtest.h>

namespace vp::document {
namespace {

// The fields left unset matter too: enabled comes out as null and target as "selection", its
// default.
TEST(EditorAction, WritesEveryMemberInItsOrder) {
  EditorActionItem bold;
  bold.id = "bold";
  bold.label_key = "menu.bold";
  bold.group_id = "style";
  bold.order = 10;
  bold.icon = LucideIcon{"Bold"};
  bold.action = ChainAction{"toggleBold"};
  bold.feature = Feature::Bold;
  // With no attrs the rule has only "kind" and "name"; the member is not written as null.
  bold.active = MarkActive{"bold", std::nullopt};
  bold.when = WhenNonEmptyTextSelection{};
  // The placements keep the order of the vector; the priorities 10 and 60 are written but do not
  // sort anything.
  bold.placements = {{PlacementSurface::Toolbar, 10}, {PlacementSurface::Bubble, 60}};
  bold.supported = true;
  EXPECT_EQ(
      editor_action_item_json(bold),
      R"({"id":"bold","labelKey":"menu.bold","groupId":"style","order":10,)"
      R"("icon":{"kind":"lucide","name":"Bold"},"action":{"kind":"chain","command":"toggleBold"},)"
      R"("feature":"Bold","active":{"kind":"mark","name":"bold"},"enabled":null,"target":"selection",)"
      R"("when":{"kind":"nonEmptyTextSelection"},)"
      R"("placements":[{"surface":"toolbar","priority":10},{"surface":"bubble","priority":60}],"supported":true})");
}

TEST(EditorAction, WritesTheVariantsOfEveryNestedRecord) {
  EditorActionItem a;
  // The quote inside the id shows that values are escaped: a"b is written as a\"b.
  a.id = "a\"b";
  // A negative order is written as a plain number with its sign, not as a string.
  a.order = -5;
  a.icon = LucideWithLabelIcon{"Type", "menu.font"};
  a.action = SelectAction{
      "font_size", "level", {{"-3", "menu.font_size_minus3"}, {"", "menu.font_size_standard"}}};
  a.active = NodeActive{"video", Json::object({{"provider", "local"}})};
  a.enabled = CanEnabled{"undo"};
  a.target = ActionTarget::Block;
  a.when = WhenNodeSelection{{"image", "video"}};
  EXPECT_EQ(
      editor_action_item_json(a),
      R"({"id":"a\"b","labelKey":"","groupId":"","order":-5,)"
      R"("icon":{"kind":"lucideWithLabel","name":"Type","labelKey":"menu.font"},)"
      R"("action":{"kind":"select","mark":"font_size","attr":"level","options":[{"value":"-3","labelKey":"menu.font_size_minus3"},{"value":"","labelKey":"menu.font_size_standard"}]},)"
      R"("feature":null,"active":{"kind":"node","name":"video","attrs":{"provider":"local"}},)"
      R"("enabled":{"kind":"can","command":"undo"},"target":"block",)"
      R"("when":{"kind":"nodeSelection","nodes":["image","video"]},"placements":[],"supported":false})");

  EditorActionItem b;
  b.icon = TextLabelIcon{};
  b.action = ColorPickerAction{"color", "color", "menu.color_none"};
  // A null Json is still a value: this rule writes "attrs":null where a mark or node rule without
  // attrs would leave the member out.
  b.active = AttrActive{Json(nullptr)};
  b.target = ActionTarget::Paragraph;
  // A node selection without nodes still writes its list, as [].
  b.when = WhenNodeSelection{};
  // The full comparison above already fixes the member order, so from here on only the fragments
  // that differ are searched for.
  const std::string text = editor_action_item_json(b);
  EXPECT_NE(text.find(R"("icon":{"kind":"textLabel"})"), std::string::npos) << text;
  EXPECT_NE(
      text.find(
          R"("action":{"kind":"colorPicker","mark":"color","attr":"color","noneLabelKey":"menu.color_none"})"),
      std::string::npos);
  EXPECT_NE(text.find(R"("active":{"kind":"attr","attrs":null})"), std::string::npos);
  EXPECT_NE(text.find(R"("target":"paragraph","when":{"kind":"nodeSelection","nodes":[]})"),
            std::string::npos);

  EditorActionItem c;
  c.action = ModalAction{"ruby"};
  c.when = WhenAlways{};
  // An empty object is not the same as no attrs: it must appear as "attrs":{}, in contrast to the
  // bold action of the first test.
  c.active = MarkActive{"ruby", Json::object()};
  EXPECT_NE(editor_action_item_json(c).find(R"("action":{"kind":"modal","modal":"ruby"})"),
            std::string::npos);
  EXPECT_NE(editor_action_item_json(c).find(R"("active":{"kind":"mark","name":"ruby","attrs":{}})"),
            std::string::npos);
  c.action = UiAction{"zenMode"};
  c.action = SelectAction{"font_family", "family", {}};
  EXPECT_NE(editor_action_item_json(c).find(R"("options":[])"), std::string::npos);
  EXPECT_NE(editor_action_item_json(c).find(R"("when":{"kind":"always"})"), std::string::npos);
}

TEST(EditorAction, SeparatesArrayMembersWithCommas) {
  std::string out = "[";
  // The writer holds a reference to out, so the items land after the opening bracket and the
  // closing one can be appended directly afterwards.
  CompactArrayWriter writer{out};
  EditorActionItem item;
  item.action = UiAction{"zenMode"};
  serialize_toolbar_registry(writer, item);
  serialize_toolbar_registry(writer, item);
  out += "]";
  // Comparing with the single form shows that the array form adds nothing but the comma between
  // the two items.
  const std::string one = editor_action_item_json(item);
  EXPECT_EQ(out, "[" + one + "," + one + "]");
  EXPECT_NE(one.find(R"("action":{"kind":"ui","action":"zenMode"})"), std::string::npos);
}

}  // namespace
}  // namespace vp::document
