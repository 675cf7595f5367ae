#include "project/project_bind.hpp"

#include "base/json_kit.hpp"
#include "project/folder_names.hpp"

namespace vp::project {

Result<ProjectBind> parse_project_bind(std::string_view bytes) {
  return json::from_text<ProjectBind>(bytes);
}

Result<ProjectBind> project_bind_from_value(const Json& value) {
  return json::from_value<ProjectBind>(value);
}

std::string project_bind_to_pretty_json(const ProjectBind& bind) {
  return json::to_pretty(json::to_json(bind));
}

std::string project_bind_to_json(const ProjectBind& bind) {
  return json::to_compact(json::to_json(bind));
}

std::string bind_summary_to_json(const BindSummary& summary) {
  return json::to_compact(json::to_json(summary));
}

std::string bind_summaries_to_json(const std::vector<BindSummary>& summaries) {
  std::string out = "[";
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    if (i > 0) out += ',';
    json::append_compact(out, json::to_json(summaries[i]));
  }
  out += ']';
  return out;
}

std::set<std::string> node_status_names() { return {"outline", "candidate", "wip", "ready"}; }

ProjectBind make_trash_bind() {
  ProjectBind bind;
  bind.id = kTrashBindId;
  bind.name = kTrashBindName;
  return bind;
}

ProjectBind make_main_bind(std::string id) {
  ProjectBind bind;
  bind.id = std::move(id);
  bind.name = kMainBindName;
  return bind;
}

}  // namespace vp::project
