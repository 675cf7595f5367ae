#pragma once
// Binds: named trees that order and group the nodes of a project, one file
// binds/<id>.json each.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "base/result.hpp"

namespace vp::project {

// Stored files rely on this spelling of the trash bind's id.
inline constexpr const char* kTrashBindId = "trush";
inline constexpr const char* kTrashBindName = "Trash";
// The parent id of the nodes at the top of a bind's tree.
inline constexpr const char* kRootParentId = "root";
inline constexpr const char* kPrimaryLinkType = "primary";

struct VirtualNode {
  std::string id;
  std::optional<std::string> asset_id;
  std::string link_type;
  std::optional<std::string> export_state;

  friend bool operator==(const VirtualNode&, const VirtualNode&) = default;
};

struct BindEdge {
  std::string parent;
  std::string child;
  std::string rank;

  friend bool operator==(const BindEdge&, const BindEdge&) = default;
};

struct ProjectBind {
  std::string id;
  std::string name;
  // Keyed by node id. Sorted, so that two saves of the same bind are the same
  // bytes; no reader depends on the order.
  std::map<std::string, VirtualNode> nodes;
  std::vector<BindEdge> edges;
  std::vector<std::string> primary_asset_ids;

  friend bool operator==(const ProjectBind&, const ProjectBind&) = default;
};

struct BindSummary {
  std::string id;
  std::string name;

  friend bool operator==(const BindSummary&, const BindSummary&) = default;
};

// From the bytes of a bind file (errors end in " at line L column C").
Result<ProjectBind> parse_project_bind(std::string_view bytes);
// From an already parsed value (no position in the errors).
Result<ProjectBind> project_bind_from_value(const Json& value);

// Exactly the content of a bind file: two-space indentation, no final line break.
std::string project_bind_to_pretty_json(const ProjectBind& bind);
// The reply form: no whitespace.
std::string project_bind_to_json(const ProjectBind& bind);

std::string bind_summary_to_json(const BindSummary& summary);
// "[" summaries separated by "," "]", without whitespace.
std::string bind_summaries_to_json(const std::vector<BindSummary>& summaries);

// Every node status but "exclude": the statuses an export takes in by default.
std::set<std::string> node_status_names();

// The trash bind as the core creates it: id "trush", name "Trash", empty.
ProjectBind make_trash_bind();
// An empty main bind named "Main Bind" with the given id.
ProjectBind make_main_bind(std::string id);

}  // namespace vp::project

namespace vp::json {
template <>
struct Record<vp::project::VirtualNode> {
  using T = vp::project::VirtualNode;
  static constexpr std::string_view name = "VirtualNode";
  static constexpr auto fields =
      std::tuple{field("id", &T::id), field("asset_id", &T::asset_id).defaulted(),
                 field("link_type", &T::link_type).defaulted(),
                 field("export_state", &T::export_state).defaulted()};
};
template <>
struct Record<vp::project::BindEdge> {
  using T = vp::project::BindEdge;
  static constexpr std::string_view name = "BindEdge";
  static constexpr auto fields =
      std::tuple{field("parent", &T::parent), field("child", &T::child), field("rank", &T::rank)};
};
template <>
struct Record<vp::project::ProjectBind> {
  using T = vp::project::ProjectBind;
  static constexpr std::string_view name = "ProjectBind";
  static constexpr auto fields =
      std::tuple{field("id", &T::id), field("name", &T::name),
                 field("nodes", &T::nodes).defaulted(), field("edges", &T::edges).defaulted(),
                 field("primary_asset_ids", &T::primary_asset_ids).defaulted()};
};
template <>
struct Record<vp::project::BindSummary> {
  using T = vp::project::BindSummary;
  static constexpr std::string_view name = "BindSummary";
  static constexpr auto fields = std::tuple{field("id", &T::id), field("name", &T::name)};
};
}  // namespace vp::json
