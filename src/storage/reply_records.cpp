/*
 * Turns report and summary structs into JSON replies. Each builder fills an object key by key, so
 * these key names are the format that readers of the replies depend on; only the repair report
 * also has a text form, made from the same value.
 */
#include "storage/reply_records.hpp"

#include "base/json_writer.hpp"

namespace vp::storage {

namespace {

// Starts from an array, so an empty list is written as [] and not as null.
Json string_array(const std::vector<std::string>& items) {
  Json out = Json::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

}  // namespace

Json consistency_report_to_json(const ConsistencyReport& report) {
  Json out = Json::object();
  out["ghosts"] = string_array(report.ghosts);
  out["orphans"] = string_array(report.orphans);
  out["broken_assets"] = string_array(report.broken_assets);
  out["unimported_files"] = string_array(report.unimported_files);
  out["unlisted"] = string_array(report.unlisted);
  return out;
}

Json repair_report_to_value(const RepairReport& report) {
  Json out = Json::object();
  out["total_files"] = report.total_files;
  out["issues_found"] = report.issues_found;
  out["fixed_files"] = report.fixed_files;
  Json results = Json::array();
  for (const auto& entry : report.results) {
    Json item = Json::object();
    item["file"] = entry.file;
    item["status"] = entry.status;
    // The key is present either way: an entry without details gets null, which differs from an
    // empty text.
    item["details"] = entry.details ? Json(*entry.details) : Json(nullptr);
    results.push_back(std::move(item));
  }
  out["results"] = std::move(results);
  return out;
}

std::string repair_report_to_json(const RepairReport& report) {
  return json::to_compact(repair_report_to_value(report));
}

Json bind_summary_to_value(const BindSummary& summary) {
  Json out = Json::object();
  out["id"] = summary.id;
  out["name"] = summary.name;
  return out;
}

}  // namespace vp::storage
