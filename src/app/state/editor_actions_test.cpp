/*
 * Pins the editor catalogue to its exact serialised text and checks how locales are reduced to the
 * two supported ones. The expected reply is written out by hand as two constants, groups and
 * items, which a helper joins with a locale into one JSON document. Because the comparison is on
 * text and not on parsed values, it also covers the sequence of keys, groups, items, options and
 * placements. A deliberate change to the action table therefore has to be repeated here.
 */
#include "app/state/editor_actions.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace vp::app::state {
namespace {

// The whole reply, written out from the tables: one line per group and item.
constexpr std::string_view kGroups =
    R"({"id":"view","labelKey":"toolbar.group.view","order":10},)"
    R"({"id":"cjk","labelKey":"toolbar.group.cjk","order":20},)"
    R"({"id":"asset","labelKey":"toolbar.group.asset","order":30},)"
    R"({"id":"align","labelKey":"toolbar.group.align","order":40},)"
    R"({"id":"style","labelKey":"toolbar.group.style","order":50},)"
    R"({"id":"other","labelKey":"toolbar.group.other","order":60})";

// One literal per action, joined by the compiler into a single text. They stand in byte order of
// their ids, not in the table's order, so a new action goes where its id sorts: "underline" before
// "undo", "image" before "italic". Each literal except the last ends with a comma, so an action
// added after zenMode needs a comma on the zenMode line. Every item expects "supported":true, so
// the test also fails if the project format stops offering a feature named here. Members without a
// value are expected as null, not left out.
constexpr std::string_view
    kItems =
        R"({"id":"alignCenter","labelKey":"menu.align_center","groupId":"align","order":20,"icon":{"kind":"lucide","name":"AlignCenter"},"action":{"kind":"chain","command":"setTextAlign:center"},"feature":"Alignment","active":{"kind":"attr","attrs":{"textAlign":"center"}},"enabled":null,"target":"paragraph","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":20}],"supported":true},)"
        R"({"id":"alignLeft","labelKey":"menu.align_left","groupId":"align","order":10,"icon":{"kind":"lucide","name":"AlignLeft"},"action":{"kind":"chain","command":"setTextAlign:left"},"feature":"Alignment","active":{"kind":"attr","attrs":{"textAlign":"left"}},"enabled":null,"target":"paragraph","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":10}],"supported":true},)"
        R"({"id":"alignRight","labelKey":"menu.align_right","groupId":"align","order":30,"icon":{"kind":"lucide","name":"AlignRight"},"action":{"kind":"chain","command":"setTextAlign:right"},"feature":"Alignment","active":{"kind":"attr","attrs":{"textAlign":"right"}},"enabled":null,"target":"paragraph","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":30}],"supported":true},)"
        R"({"id":"backgroundColor","labelKey":"menu.background_color","groupId":"style","order":50,"icon":{"kind":"textLabel"},"action":{"kind":"colorPicker","mark":"background_color","attr":"color","noneLabelKey":"menu.background_color_none"},"feature":"BackgroundColor","active":null,"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":50},{"surface":"bubble","priority":20}],"supported":true},)"
        R"({"id":"bold","labelKey":"menu.bold","groupId":"style","order":10,"icon":{"kind":"lucide","name":"Bold"},"action":{"kind":"chain","command":"toggleBold"},"feature":"Bold","active":{"kind":"mark","name":"bold"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":10},{"surface":"bubble","priority":60}],"supported":true},)"
        R"({"id":"box","labelKey":"menu.box","groupId":"cjk","order":70,"icon":{"kind":"textLabel"},"action":{"kind":"chain","command":"toggleBox"},"feature":"Box","active":{"kind":"mark","name":"box"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":70},{"surface":"bubble","priority":50}],"supported":true},)"
        R"({"id":"emphasis","labelKey":"menu.emphasis","groupId":"cjk","order":20,"icon":{"kind":"textLabel"},"action":{"kind":"chain","command":"toggleEmphasis"},"feature":"Emphasis","active":{"kind":"mark","name":"emphasis"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":20},{"surface":"bubble","priority":20}],"supported":true},)"
        R"({"id":"fontFamily","labelKey":"menu.font_family","groupId":"style","order":60,"icon":{"kind":"textLabel"},"action":{"kind":"select","mark":"font_family","attr":"family","options":[{"value":"","labelKey":"menu.font_family_none"},{"value":"serif","labelKey":"menu.font_family_serif"},{"value":"sans","labelKey":"menu.font_family_sans"}]},"feature":"FontFamily","active":null,"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":60},{"surface":"bubble","priority":30}],"supported":true},)"
        R"({"id":"fontSize","labelKey":"menu.font_size","groupId":"style","order":70,"icon":{"kind":"textLabel"},"action":{"kind":"select","mark":"font_size","attr":"level","options":[{"value":"-3","labelKey":"menu.font_size_minus3"},{"value":"-2","labelKey":"menu.font_size_minus2"},{"value":"-1","labelKey":"menu.font_size_minus1"},{"value":"","labelKey":"menu.font_size_standard"},{"value":"1","labelKey":"menu.font_size_plus1"},{"value":"2","labelKey":"menu.font_size_plus2"},{"value":"3","labelKey":"menu.font_size_plus3"}]},"feature":"FontSize","active":null,"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":70},{"surface":"bubble","priority":40}],"supported":true},)"
        R"({"id":"gaiji","labelKey":"menu.gaiji","groupId":"cjk","order":50,"icon":{"kind":"textLabel"},"action":{"kind":"modal","modal":"gaiji"},"feature":"Gaiji","active":{"kind":"mark","name":"gaiji"},"enabled":null,"target":"selection","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":50}],"supported":true},)"
        R"({"id":"horizontalRule","labelKey":"menu.hr","groupId":"other","order":10,"icon":{"kind":"lucide","name":"Scissors"},"action":{"kind":"chain","command":"setRule"},"feature":"Rule","active":null,"enabled":null,"target":"block","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":10}],"supported":true},)"
        R"({"id":"image","labelKey":"menu.image","groupId":"asset","order":10,"icon":{"kind":"lucide","name":"Image"},"action":{"kind":"modal","modal":"image"},"feature":"Image","active":{"kind":"node","name":"image"},"enabled":null,"target":"block","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":10}],"supported":true},)"
        R"({"id":"italic","labelKey":"menu.italic","groupId":"style","order":20,"icon":{"kind":"lucide","name":"Italic"},"action":{"kind":"chain","command":"toggleItalic"},"feature":"Italic","active":{"kind":"mark","name":"italic"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":20},{"surface":"bubble","priority":70}],"supported":true},)"
        R"({"id":"kaeriten","labelKey":"menu.kaeriten","groupId":"cjk","order":60,"icon":{"kind":"textLabel"},"action":{"kind":"modal","modal":"kaeriten"},"feature":"Kaeriten","active":{"kind":"mark","name":"kaeriten"},"enabled":null,"target":"selection","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":60}],"supported":true},)"
        R"({"id":"redo","labelKey":"menu.redo","groupId":"view","order":20,"icon":{"kind":"lucide","name":"Redo"},"action":{"kind":"chain","command":"redo"},"feature":null,"active":null,"enabled":{"kind":"can","command":"redo"},"target":"selection","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":20}],"supported":true},)"
        R"({"id":"ruby","labelKey":"menu.ruby","groupId":"cjk","order":10,"icon":{"kind":"textLabel"},"action":{"kind":"modal","modal":"ruby"},"feature":"Ruby","active":{"kind":"mark","name":"ruby"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":10},{"surface":"bubble","priority":10}],"supported":true},)"
        R"({"id":"sideline","labelKey":"menu.sideline","groupId":"cjk","order":30,"icon":{"kind":"textLabel"},"action":{"kind":"chain","command":"toggleSideLine"},"feature":"SideLine","active":{"kind":"mark","name":"side_line"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":30},{"surface":"bubble","priority":30}],"supported":true},)"
        R"({"id":"textColor","labelKey":"menu.color","groupId":"style","order":40,"icon":{"kind":"textLabel"},"action":{"kind":"colorPicker","mark":"color","attr":"color","noneLabelKey":"menu.color_none"},"feature":"Color","active":null,"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":40},{"surface":"bubble","priority":10}],"supported":true},)"
        R"({"id":"underline","labelKey":"menu.underline","groupId":"style","order":30,"icon":{"kind":"lucide","name":"Underline"},"action":{"kind":"chain","command":"toggleUnderline"},"feature":"Underline","active":{"kind":"mark","name":"underline"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":30},{"surface":"bubble","priority":80}],"supported":true},)"
        R"({"id":"undo","labelKey":"menu.undo","groupId":"view","order":10,"icon":{"kind":"lucide","name":"Undo"},"action":{"kind":"chain","command":"undo"},"feature":null,"active":null,"enabled":{"kind":"can","command":"undo"},"target":"selection","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":10}],"supported":true},)"
        R"({"id":"video","labelKey":"menu.video","groupId":"asset","order":20,"icon":{"kind":"lucide","name":"Video"},"action":{"kind":"modal","modal":"video"},"feature":"Video","active":{"kind":"node","name":"video","attrs":{"provider":"local"}},"enabled":null,"target":"block","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":20}],"supported":true},)"
        R"({"id":"warichu","labelKey":"menu.warichu","groupId":"cjk","order":40,"icon":{"kind":"textLabel"},"action":{"kind":"modal","modal":"warichu"},"feature":"Warichu","active":{"kind":"mark","name":"warichu"},"enabled":null,"target":"selection","when":{"kind":"nonEmptyTextSelection"},"placements":[{"surface":"toolbar","priority":40},{"surface":"bubble","priority":40}],"supported":true},)"
        R"({"id":"zenMode","labelKey":"menu.view.zen_mode","groupId":"view","order":30,"icon":{"kind":"lucide","name":"Wind"},"action":{"kind":"ui","action":"zenMode"},"feature":null,"active":null,"enabled":null,"target":"selection","when":{"kind":"always"},"placements":[{"surface":"toolbar","priority":30}],"supported":true})";

// Wraps the two constants into a full reply. The locale is the only part that varies, which states
// that the groups and items are identical in both languages. It is inserted without JSON escaping,
// which is enough for the plain codes passed below.
std::string expected(std::string_view locale) {
  // The raw literals carry the quotes and brackets around each part: the first opens the quoted
  // locale, the next closes it and starts the groups, and the last ends the items and the object.
  // For "ja" the text begins {"locale":"ja","groups":[ and ends with ]}.
  return std::string(R"({"locale":")") + std::string(locale) + R"(","groups":[)" +
         std::string(kGroups) + R"(],"items":[)" + std::string(kItems) + "]}";
}

// Compares the complete reply, so one failure can come from a label key, a priority, a null or a
// changed sequence. The difference between the two texts shows which item is affected.
TEST(EditorActions, ExactCatalogueInBothLocales) {
  // The compact form has no spaces between tokens, and the constants above are written the same
  // way; a space added there would break the match.
  EXPECT_EQ(json::to_compact(editor_action_catalog("ja")), expected("ja"));
  // Repeats the check with the other locale, since labels must remain keys and not become
  // translated text in either language.
  EXPECT_EQ(json::to_compact(editor_action_catalog("en")), expected("en"));
}

// Goes through missing, empty, exact, longer and near-miss locales and expects one of the two
// supported codes for each.
TEST(EditorActions, LocaleNormalisation) {
  // Each row is the locale given and the code expected. The rows mark the edges of the prefix
  // rule: "e" is too short to match, " en" starts with a space and "EN" differs in case, so all
  // three fall back to "ja". "english" is accepted because only the first two letters count, and
  // "ja-JP" reaches "ja" through the fallback, just as "fr" does.
  const struct {
    // Optional, because no locale and an empty locale are separate inputs that reach "ja" by
    // different paths: the first returns at once, the second fails the exact and the prefix
    // comparison.
    std::optional<std::string> given;
    std::string_view locale;
  } cases[] = {
      {std::nullopt, "ja"}, {"", "ja"},        {"fr", "ja"},    {"EN", "ja"},
      {"ja-JP", "ja"},      {"e", "ja"},       {"ja", "ja"},    {"en", "en"},
      {"en-GB", "en"},      {"english", "en"}, {"en-US", "en"}, {" en", "ja"},
  };
  for (const auto& c : cases) {
    // Names the failing row in the output. A missing locale is printed as "(none)", which keeps it
    // apart from the row with the empty text.
    SCOPED_TRACE(c.given.value_or("(none)"));
    // A mismatch does not stop the loop, so one run reports every row that fails.
    EXPECT_EQ(normalize_catalog_locale(c.given), c.locale);
  }
}

}  // namespace
}  // namespace vp::app::state
