/*
 * Looks error kinds up in the constant table, by code or by name, and turns its rows into
 * catalogue entries and JSON. The table is small, so each lookup is a linear scan.
 */
#include "logging/error_code.hpp"

#include <array>

namespace vp::logging {
namespace {

const ErrorCodeInfo* find(ErrorCode code) noexcept {
  for (const auto& info : kErrorCodeTable) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace

// A value outside the table, such as 1234 cast to ErrorCode, gives "E9999".
std::string_view error_code_text(ErrorCode code) noexcept {
  const auto* info = find(code);
  return info != nullptr ? info->label : std::string_view{"E9999"};
}

std::string_view error_code_name(ErrorCode code) noexcept {
  const auto* info = find(code);
  return info != nullptr ? info->name : std::string_view{"UnknownError"};
}

// The match is exact and case-sensitive: "IoError" is found, "ioerror" gives none.
std::optional<ErrorCode> error_code_from_name(std::string_view name) noexcept {
  for (const auto& info : kErrorCodeTable) {
    if (info.name == name) return info.code;
  }
  return std::nullopt;
}

std::vector<ErrorCodeEntry> list_error_codes() {
  std::vector<ErrorCodeEntry> rows;
  rows.reserve(kErrorCodeTable.size());
  for (const auto& info : kErrorCodeTable) {
    rows.push_back({static_cast<std::uint32_t>(info.code), info.label, info.name});
  }
  return rows;
}

nlohmann::ordered_json to_json(const ErrorCodeEntry& entry) {
  // The ordered object keeps insertion order, so the keys come out as code, label, tag.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["code"] = entry.code;
  out["label"] = entry.label;
  out["tag"] = entry.tag;
  return out;
}

}  // namespace vp::logging
