/*
 * Turns a fixed table of editor actions into the JSON catalogue the page reads. Small helpers
 * build the tagged objects for icons, behaviours and states, build_actions lists the actions with
 * them, and editor_action_catalog sorts the list, marks each action as supported or not by the
 * project format and writes out groups and items. Labels leave here as keys, so the locale does
 * not influence the content and is only repeated in the reply. Nothing is kept between calls.
 */
#include "app/state/editor_actions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "document/feature.hpp"

namespace vp::app::state {

namespace {

using document::Feature;

// A heading under which actions are collected. Actions refer to it by id, as plain text that the
// compiler does not check, so a new group name must be spelled the same in both tables.
struct Group {
  std::string_view id;
  std::string_view label_key;
  int order;
};

// Written to the reply in this sequence without sorting, which here agrees with the ascending
// order values.
constexpr std::array<Group, 6> kGroups{{
    {"view", "toolbar.group.view", 10},
    {"cjk", "toolbar.group.cjk", 20},
    {"asset", "toolbar.group.asset", 30},
    {"align", "toolbar.group.align", 40},
    {"style", "toolbar.group.style", 50},
    {"other", "toolbar.group.other", 60},
}};

// One place where an action is shown. Priorities are kept separately for each surface: bold has 10
// on the toolbar and 60 in the bubble.
struct Placement {
  std::string_view surface;
  int priority;
};

// One action as written; the JSON of its unions is built from the members.
struct Action {
  // The sort key of the reply. It should be unique, although nothing here checks that.
  std::string_view id;
  std::string_view group;
  // Position within the action's own group, not overall: undo, ruby, image, alignLeft, bold and
  // horizontalRule all have 10.
  int order;
  std::string_view label_key;
  Json icon;
  // Written under the key "action". Its "kind" tells the page which other members to expect, such
  // as "command" for a chain or "options" for a select.
  Json behaviour;
  // Empty for an action that depends on no document feature, which is then reported as supported
  // whatever the format offers.
  std::optional<Feature> feature;
  // Describes when the action counts as switched on; null where the table gives no such test, as
  // for undo or the colour pickers.
  Json active;
  // Null except for undo and redo, which name the command to be tested.
  Json enabled;
  std::string_view target;
  std::string_view when;
  std::vector<Placement> placements;
};

// This helper and the ones after it each return an object tagged by "kind", so the page can tell
// the alternatives apart.
Json lucide(std::string_view name) { return Json{{"kind", "lucide"}, {"name", name}}; }
Json text_label() { return Json{{"kind", "textLabel"}}; }
Json chain(std::string_view command) { return Json{{"kind", "chain"}, {"command", command}}; }
Json modal(std::string_view name) { return Json{{"kind", "modal"}, {"modal", name}}; }
Json mark(std::string_view name) { return Json{{"kind", "mark"}, {"name", name}}; }
Json can(std::string_view command) { return Json{{"kind", "can"}, {"command", command}}; }
// The key is a parameter here, not a fixed member name: attrs("textAlign", "left") gives
// {"kind":"attr","attrs":{"textAlign":"left"}}.
Json attrs(std::string_view key, std::string_view value) {
  return Json{{"kind", "attr"}, {"attrs", Json{{key, value}}}};
}
// The attribute is "color" for both pickers; only the mark and the label for no colour differ.
Json color_picker(std::string_view mark_name, std::string_view none_key) {
  return Json{
      {"kind", "colorPicker"}, {"mark", mark_name}, {"attr", "color"}, {"noneLabelKey", none_key}};
}
// Options keep the sequence they are written in. Each pair is the value, then its label key, so
// {"serif", "menu.font_family_serif"} becomes
// {"value":"serif","labelKey":"menu.font_family_serif"}. An empty value is a normal option and is
// passed on like the others.
Json select(std::string_view mark_name, std::string_view attr,
            std::initializer_list<std::pair<std::string_view, std::string_view>> options) {
  Json list = Json::array();
  for (const auto& [value, key] : options)
    list.push_back(Json{{"value", value}, {"labelKey", key}});
  return Json{{"kind", "select"}, {"mark", mark_name}, {"attr", attr}, {"options", list}};
}

// Entries are filled by position, in the member order of Action. Several neighbouring members are
// string views, for example id and group or target and when, so swapping two of them still
// compiles and only shows in the reply. The views stay valid after the return because they refer
// to string literals.
std::vector<Action> build_actions() {
  // A default Json is null, and it appears as null in the reply instead of being left out.
  const Json none;
  constexpr std::string_view sel = "selection";
  constexpr std::string_view always = "always";
  // In this table the actions with this condition are exactly those that also have a bubble
  // placement; a toolbar-only action uses the other condition.
  constexpr std::string_view text = "nonEmptyTextSelection";
  return {
      {"undo",
       "view",
       10,
       "menu.undo",
       lucide("Undo"),
       chain("undo"),
       std::nullopt,
       none,
       can("undo"),
       sel,
       always,
       {{"toolbar", 10}}},
      {"redo",
       "view",
       20,
       "menu.redo",
       lucide("Redo"),
       chain("redo"),
       std::nullopt,
       none,
       can("redo"),
       sel,
       always,
       {{"toolbar", 20}}},
      {"zenMode",
       "view",
       30,
       "menu.view.zen_mode",
       lucide("Wind"),
       Json{{"kind", "ui"}, {"action", "zenMode"}},
       std::nullopt,
       none,
       none,
       sel,
       always,
       {{"toolbar", 30}}},
      {"ruby",
       "cjk",
       10,
       "menu.ruby",
       text_label(),
       modal("ruby"),
       Feature::Ruby,
       mark("ruby"),
       none,
       sel,
       text,
       {{"toolbar", 10}, {"bubble", 10}}},
      {"emphasis",
       "cjk",
       20,
       "menu.emphasis",
       text_label(),
       chain("toggleEmphasis"),
       Feature::Emphasis,
       mark("emphasis"),
       none,
       sel,
       text,
       {{"toolbar", 20}, {"bubble", 20}}},
      {"sideline",
       "cjk",
       30,
       "menu.sideline",
       text_label(),
       chain("toggleSideLine"),
       Feature::SideLine,
       mark("side_line"),
       none,
       sel,
       text,
       {{"toolbar", 30}, {"bubble", 30}}},
      {"warichu",
       "cjk",
       40,
       "menu.warichu",
       text_label(),
       modal("warichu"),
       Feature::Warichu,
       mark("warichu"),
       none,
       sel,
       text,
       {{"toolbar", 40}, {"bubble", 40}}},
      {"gaiji",
       "cjk",
       50,
       "menu.gaiji",
       text_label(),
       modal("gaiji"),
       Feature::Gaiji,
       mark("gaiji"),
       none,
       sel,
       always,
       {{"toolbar", 50}}},
      {"kaeriten",
       "cjk",
       60,
       "menu.kaeriten",
       text_label(),
       modal("kaeriten"),
       Feature::Kaeriten,
       mark("kaeriten"),
       none,
       sel,
       always,
       {{"toolbar", 60}}},
      {"box",
       "cjk",
       70,
       "menu.box",
       text_label(),
       chain("toggleBox"),
       Feature::Box,
       mark("box"),
       none,
       sel,
       text,
       {{"toolbar", 70}, {"bubble", 50}}},
      {"image",
       "asset",
       10,
       "menu.image",
       lucide("Image"),
       modal("image"),
       Feature::Image,
       Json{{"kind", "node"}, {"name", "image"}},
       none,
       "block",
       always,
       {{"toolbar", 10}}},
      {"video",
       "asset",
       20,
       "menu.video",
       lucide("Video"),
       modal("video"),
       Feature::Video,
       Json{{"kind", "node"}, {"name", "video"}, {"attrs", Json{{"provider", "local"}}}},
       none,
       "block",
       always,
       {{"toolbar", 20}}},
      {"alignLeft",
       "align",
       10,
       "menu.align_left",
       lucide("AlignLeft"),
       chain("setTextAlign:left"),
       Feature::Alignment,
       attrs("textAlign", "left"),
       none,
       "paragraph",
       always,
       {{"toolbar", 10}}},
      {"alignCenter",
       "align",
       20,
       "menu.align_center",
       lucide("AlignCenter"),
       chain("setTextAlign:center"),
       Feature::Alignment,
       attrs("textAlign", "center"),
       none,
       "paragraph",
       always,
       {{"toolbar", 20}}},
      {"alignRight",
       "align",
       30,
       "menu.align_right",
       lucide("AlignRight"),
       chain("setTextAlign:right"),
       Feature::Alignment,
       attrs("textAlign", "right"),
       none,
       "paragraph",
       always,
       {{"toolbar", 30}}},
      {"bold",
       "style",
       10,
       "menu.bold",
       lucide("Bold"),
       chain("toggleBold"),
       Feature::Bold,
       mark("bold"),
       none,
       sel,
       text,
       {{"toolbar", 10}, {"bubble", 60}}},
      {"italic",
       "style",
       20,
       "menu.italic",
       lucide("Italic"),
       chain("toggleItalic"),
       Feature::Italic,
       mark("italic"),
       none,
       sel,
       text,
       {{"toolbar", 20}, {"bubble", 70}}},
      {"underline",
       "style",
       30,
       "menu.underline",
       lucide("Underline"),
       chain("toggleUnderline"),
       Feature::Underline,
       mark("underline"),
       none,
       sel,
       text,
       {{"toolbar", 30}, {"bubble", 80}}},
      {"textColor",
       "style",
       40,
       "menu.color",
       text_label(),
       color_picker("color", "menu.color_none"),
       Feature::Color,
       none,
       none,
       sel,
       text,
       {{"toolbar", 40}, {"bubble", 10}}},
      {"backgroundColor",
       "style",
       50,
       "menu.background_color",
       text_label(),
       color_picker("background_color", "menu.background_color_none"),
       Feature::BackgroundColor,
       none,
       none,
       sel,
       text,
       {{"toolbar", 50}, {"bubble", 20}}},
      {"fontFamily",
       "style",
       60,
       "menu.font_family",
       text_label(),
       select("font_family", "family",
              {{"", "menu.font_family_none"},
               {"serif", "menu.font_family_serif"},
               {"sans", "menu.font_family_sans"}}),
       Feature::FontFamily,
       none,
       none,
       sel,
       text,
       {{"toolbar", 60}, {"bubble", 30}}},
      {"fontSize",
       "style",
       70,
       "menu.font_size",
       text_label(),
       select("font_size", "level",
              {{"-3", "menu.font_size_minus3"},
               {"-2", "menu.font_size_minus2"},
               {"-1", "menu.font_size_minus1"},
               {"", "menu.font_size_standard"},
               {"1", "menu.font_size_plus1"},
               {"2", "menu.font_size_plus2"},
               {"3", "menu.font_size_plus3"}}),
       Feature::FontSize,
       none,
       none,
       sel,
       text,
       {{"toolbar", 70}, {"bubble", 40}}},
      {"horizontalRule",
       "other",
       10,
       "menu.hr",
       lucide("Scissors"),
       chain("setRule"),
       Feature::Rule,
       none,
       none,
       "block",
       always,
       {{"toolbar", 10}}},
  };
}

}  // namespace

std::string normalize_catalog_locale(const std::optional<std::string>& locale) {
  if (!locale) return "ja";
  // Both supported locales pass through unchanged. The prefix test below covers longer forms and
  // is case-sensitive: "en-GB" and "english" give "en", while "EN" and "ja-JP" give "ja".
  if (*locale == "en" || *locale == "ja") return *locale;
  return locale->starts_with("en") ? "en" : "ja";
}

Json editor_action_catalog(std::string_view locale) {
  // Fetched once for the whole reply, so all items are judged against the same set.
  const document::FeatureSet supported = document::project_format_features();
  Json groups = Json::array();
  for (const Group& g : kGroups) {
    groups.push_back(Json{{"id", g.id}, {"labelKey", g.label_key}, {"order", g.order}});
  }
  std::vector<Action> actions = build_actions();
  // Compares ids byte by byte, so "underline" comes before "undo". The sort fixes the sequence of
  // the reply only; the place within a group is carried by the order field, as with alignCenter
  // (order 20), which is listed before alignLeft (order 10). Equal ids would keep their table
  // order.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const Action& a, const Action& b) { return a.id < b.id; });
  Json items = Json::array();
  for (const Action& a : actions) {
    // Wrapped in an object with a "kind", the same shape as the other tagged values.
    Json when = Json{{"kind", a.when}};
    Json placements = Json::array();
    for (const Placement& p : a.placements) {
      placements.push_back(Json{{"surface", p.surface}, {"priority", p.priority}});
    }
    // The keys are written in this sequence and the test compares the text exactly, so moving a
    // line changes the result. Some keys differ from the members: group becomes "groupId" and
    // behaviour becomes "action". An action without a feature, such as undo, gets a null "feature"
    // and true for "supported"; for the rest it is a lookup in the set.
    items.push_back(Json{{"id", a.id},
                         {"labelKey", a.label_key},
                         {"groupId", a.group},
                         {"order", a.order},
                         {"icon", a.icon},
                         {"action", a.behaviour},
                         {"feature", a.feature ? Json(document::feature_name(*a.feature)) : Json()},
                         {"active", a.active},
                         {"enabled", a.enabled},
                         {"target", a.target},
                         {"when", when},
                         {"placements", placements},
                         {"supported", !a.feature || supported.contains(*a.feature)}});
  }
  return Json{{"locale", locale}, {"groups", groups}, {"items", items}};
}

}  // namespace vp::app::state
