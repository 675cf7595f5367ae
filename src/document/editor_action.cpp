/*
 * Writes editor action descriptors as compact JSON by appending to one string, without building a
 * JSON tree first. write_item sets the member order and hands each nested record to its own
 * writer, which visits the variant and tags the object with its "kind". Commas and closing braces
 * are placed by hand, so each helper relies on its caller to finish what it leaves open. Both
 * public functions go through write_item, so a descriptor reads the same alone and inside an
 * array.
 */
#include "document/editor_action.hpp"

#include <string>
#include <type_traits>

#include "base/json_writer.hpp"
#include "base/overloaded.hpp"

namespace vp::document {
namespace {

using json::append_compact;
using json::append_quoted;

// Stops right after the colon, so the caller must append exactly one JSON value next.
void key(std::string& out, std::string_view name) {
  out += '"';
  out += name;  // our own member names: nothing to escape
  out += "\":";
}

// Only the value is escaped; the name goes through key() as it stands and must be a fixed one. No
// comma is written on either side.
void member(std::string& out, std::string_view name, std::string_view text) {
  key(out, name);
  append_quoted(out, text);
}

// Opens an object and leaves it open: "chain" gives {"kind":"chain" with no comma or brace after
// it. The caller adds a comma before each further member and closes the object.
void kind(std::string& out, std::string_view k) {
  out += "{\"kind\":\"";
  out += k;
  out += '"';
}

// The brace after the visit closes the object for all three alternatives, so no branch may close
// it itself. A text label has no further members and becomes {"kind":"textLabel"}.
void write_icon(std::string& out, const ActionIcon& icon) {
  std::visit(Overloaded{
                 [&](const LucideIcon& i) {
                   kind(out, "lucide");
                   out += ',';
                   member(out, "name", i.name);
                 },
                 [&](const LucideWithLabelIcon& i) {
                   kind(out, "lucideWithLabel");
                   out += ',';
                   member(out, "name", i.name);
                   out += ',';
                   member(out, "labelKey", i.label_key);
                 },
                 [&](const TextLabelIcon&) { kind(out, "textLabel"); },
             },
             icon);
  out += '}';
}

// As with the icon, the branches leave the object open and the last line closes it. There is no
// catch-all branch, so a new alternative of ActionBehavior does not compile until it is handled
// here.
void write_action(std::string& out, const ActionBehavior& action) {
  std::visit(Overloaded{
                 [&](const ChainAction& a) {
                   kind(out, "chain");
                   out += ',';
                   member(out, "command", a.command);
                 },
                 [&](const ModalAction& a) {
                   kind(out, "modal");
                   out += ',';
                   member(out, "modal", a.modal);
                 },
                 [&](const UiAction& a) {
                   kind(out, "ui");
                   out += ',';
                   member(out, "action", a.action);
                 },
                 [&](const SelectAction& a) {
                   kind(out, "select");
                   out += ',';
                   member(out, "mark", a.mark);
                   out += ',';
                   member(out, "attr", a.attr);
                   out += ",\"options\":[";
                   // The comma goes before each option but the first, so an empty list comes out
                   // as [] and nothing trails the last one.
                   for (std::size_t i = 0; i < a.options.size(); ++i) {
                     if (i != 0) out += ',';
                     out += '{';
                     member(out, "value", a.options[i].value);
                     out += ',';
                     member(out, "labelKey", a.options[i].label_key);
                     out += '}';
                   }
                   out += ']';
                 },
                 [&](const ColorPickerAction& a) {
                   kind(out, "colorPicker");
                   out += ',';
                   member(out, "mark", a.mark);
                   out += ',';
                   member(out, "attr", a.attr);
                   out += ',';
                   member(out, "noneLabelKey", a.none_label_key);
                 },
             },
             action);
  out += '}';
}

// Absent attrs leave the member out altogether, while an empty object is still written as
// "attrs":{}. Unlike the branches of write_action, this closes its own object, so the caller must
// not add a brace.
void write_named_rule(std::string& out, std::string_view k, const std::string& name,
                      const std::optional<Json>& attrs) {
  kind(out, k);
  out += ',';
  member(out, "name", name);
  if (attrs) {
    out += ',';
    key(out, "attrs");
    append_compact(out, *attrs);
  }
  out += '}';
}

// Without a rule the value is a plain null, because write_item has already written the key and
// needs a value after it.
void write_active(std::string& out, const std::optional<ActiveRule>& active) {
  if (!active) {
    out += "null";
    return;
  }
  std::visit(Overloaded{
                 [&](const MarkActive& r) { write_named_rule(out, "mark", r.name, r.attrs); },
                 [&](const NodeActive& r) { write_named_rule(out, "node", r.name, r.attrs); },
                 [&](const AttrActive& r) {
                   // There is no shared brace after this visit, so this branch closes its object
                   // just as write_named_rule does.
                   kind(out, "attr");
                   out += ',';
                   key(out, "attrs");
                   append_compact(out, r.attrs);
                   out += '}';
                 },
             },
             *active);
}

// Uses the shared closing brace again: the two rules without data end up as an object holding only
// "kind", and a node selection adds its list, which may be empty.
void write_when(std::string& out, const WhenRule& when) {
  std::visit(Overloaded{
                 [&](const WhenAlways&) { kind(out, "always"); },
                 [&](const WhenNonEmptyTextSelection&) { kind(out, "nonEmptyTextSelection"); },
                 [&](const WhenNodeSelection& w) {
                   kind(out, "nodeSelection");
                   out += ",\"nodes\":[";
                   for (std::size_t i = 0; i < w.nodes.size(); ++i) {
                     if (i != 0) out += ',';
                     append_quoted(out, w.nodes[i]);
                   }
                   out += ']';
                 },
             },
             when);
  out += '}';
}

// The switch has no default, so a compiler can warn about an enumerator that is not handled. The
// return after it catches a value outside the enumeration and reads it as "selection".
std::string_view target_name(ActionTarget target) {
  switch (target) {
    case ActionTarget::Selection:
      return "selection";
    case ActionTarget::Paragraph:
      return "paragraph";
    case ActionTarget::Block:
      return "block";
  }
  return "selection";
}

// Whatever is not Bubble reads as "toolbar", so a third surface would need a case of its own here.
std::string_view surface_name(PlacementSurface surface) {
  return surface == PlacementSurface::Bubble ? "bubble" : "toolbar";
}

// Every member is written for every item, in this order, with null standing for an absent
// optional. The tests compare the whole text, so moving a member changes the expected output.
void write_item(std::string& out, const EditorActionItem& item) {
  out += '{';
  member(out, "id", item.id);
  out += ',';
  member(out, "labelKey", item.label_key);
  out += ',';
  member(out, "groupId", item.group_id);
  out += ',';
  key(out, "order");
  out += std::to_string(item.order);
  out += ',';
  key(out, "icon");
  write_icon(out, item.icon);
  out += ',';
  key(out, "action");
  write_action(out, item.action);
  out += ',';
  key(out, "feature");
  if (item.feature) {
    // This overload appends the quotes itself; going through append_quoted as well would quote the
    // name twice.
    feature_name(*item.feature, out);
  } else {
    out += "null";
  }
  out += ',';
  key(out, "active");
  write_active(out, item.active);
  out += ',';
  key(out, "enabled");
  if (item.enabled) {
    kind(out, "can");
    out += ',';
    member(out, "command", item.enabled->command);
    out += '}';
  } else {
    out += "null";
  }
  out += ',';
  member(out, "target", target_name(item.target));
  out += ',';
  key(out, "when");
  write_when(out, item.when);
  out += ",\"placements\":[";
  for (std::size_t i = 0; i < item.placements.size(); ++i) {
    if (i != 0) out += ',';
    out += '{';
    member(out, "surface", surface_name(item.placements[i].surface));
    out += ",\"priority\":";
    out += std::to_string(item.placements[i].priority);
    out += '}';
  }
  // Closes the placements array and moves on to the last member in one piece of text.
  out += "],\"supported\":";
  out += item.supported ? "true" : "false";
  out += '}';
}

}  // namespace

// The brackets belong to the caller, and so does the flag: one writer must be passed for all
// members of an array, since a fresh one would leave out the comma before its first item.
void serialize_toolbar_registry(CompactArrayWriter& array, const EditorActionItem& item) {
  if (!array.first) array.out += ',';
  array.first = false;
  write_item(array.out, item);
}

std::string editor_action_item_json(const EditorActionItem& item) {
  std::string out;
  write_item(out, item);
  return out;
}

}  // namespace vp::document
