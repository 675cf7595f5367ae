#pragma once
// Editor action descriptors: what one toolbar or bubble-menu action of the
// editor is called, how its button looks, what it does, when it is offered,
// enabled and shown active, and where it is placed. The catalogue command
// writes them, in compact JSON, as the members of its "items" array.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "document/feature.hpp"

namespace vp::document {

struct LucideIcon {
  std::string name;
};
struct LucideWithLabelIcon {
  std::string name;
  std::string label_key;
};
struct TextLabelIcon {};
using ActionIcon = std::variant<LucideIcon, LucideWithLabelIcon, TextLabelIcon>;

struct SelectOption {
  std::string value;
  std::string label_key;
};

struct ChainAction {
  std::string command;
};
struct ModalAction {
  std::string modal;
};
struct UiAction {
  std::string action;
};
struct SelectAction {
  std::string mark;
  std::string attr;
  std::vector<SelectOption> options;
};
struct ColorPickerAction {
  std::string mark;
  std::string attr;
  std::string none_label_key;
};
using ActionBehavior =
    std::variant<ChainAction, ModalAction, UiAction, SelectAction, ColorPickerAction>;

struct MarkActive {
  std::string name;
  std::optional<Json> attrs;  // left out of the JSON when absent
};
struct NodeActive {
  std::string name;
  std::optional<Json> attrs;
};
struct AttrActive {
  Json attrs;  // always written, null included
};
using ActiveRule = std::variant<MarkActive, NodeActive, AttrActive>;

struct CanEnabled {
  std::string command;
};
using EnabledRule = CanEnabled;

struct WhenAlways {};
struct WhenNonEmptyTextSelection {};
struct WhenNodeSelection {
  std::vector<std::string> nodes;
};
using WhenRule = std::variant<WhenAlways, WhenNonEmptyTextSelection, WhenNodeSelection>;

enum class PlacementSurface : std::uint8_t { Toolbar, Bubble };
enum class ActionTarget : std::uint8_t { Selection, Paragraph, Block };

struct ActionPlacement {
  PlacementSurface surface = PlacementSurface::Toolbar;
  std::int32_t priority = 0;
};

struct EditorActionItem {
  std::string id;
  std::string label_key;
  std::string group_id;
  std::int32_t order = 0;
  ActionIcon icon = TextLabelIcon{};
  ActionBehavior action = ChainAction{};
  std::optional<Feature> feature;
  std::optional<ActiveRule> active;
  std::optional<EnabledRule> enabled;
  ActionTarget target = ActionTarget::Selection;
  WhenRule when = WhenAlways{};
  std::vector<ActionPlacement> placements;
  bool supported = false;
};

// The state of a compact JSON array being written: the text so far and
// whether the next member is the first.
struct CompactArrayWriter {
  std::string& out;
  bool first = true;
};

// Appends "," unless this is the array's first member, then the descriptor
// as one compact JSON object with every member in the fixed order.
void serialize_toolbar_registry(CompactArrayWriter& array, const EditorActionItem& item);

// One descriptor on its own, as compact JSON text.
std::string editor_action_item_json(const EditorActionItem& item);

}  // namespace vp::document
