#pragma once
// How the logging types are read from JSON: the level names the interface
// uses, log codes and error kinds by identifier, and the interface's log
// entries, all through the shared typed-record kit so their texts match every
// other reader's.

#include <array>
#include <cstddef>
#include <tuple>

#include "base/json_record.hpp"
#include "logging/app_log_entry.hpp"
#include "logging/error_code.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"

namespace vp::logging::detail {

template <class Info, class E, std::size_t N>
constexpr auto variants_of(const std::array<Info, N>& table) {
  std::array<json::Variant<E>, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = {table[i].name, table[i].code};
  return out;
}

}  // namespace vp::logging::detail

template <>
struct vp::json::Enum<vp::logging::LogLevel> {
  using L = vp::logging::LogLevel;
  static constexpr Variant<L> variants[] = {
      {"INFO", L::Info},   {"Info", L::Info},    {"info", L::Info},   {"WARN", L::Warn},
      {"Warn", L::Warn},   {"Warning", L::Warn}, {"warn", L::Warn},   {"warning", L::Warn},
      {"ERROR", L::Error}, {"Error", L::Error},  {"error", L::Error}, {"DEBUG", L::Debug},
      {"Debug", L::Debug}, {"debug", L::Debug},  {"TRACE", L::Trace}, {"Trace", L::Trace},
      {"trace", L::Trace}};
};

template <>
struct vp::json::Enum<vp::logging::LogCode> {
  static constexpr auto variants =
      vp::logging::detail::variants_of<vp::logging::LogCodeInfo, vp::logging::LogCode>(
          vp::logging::kLogCodeTable);
};

template <>
struct vp::json::Enum<vp::logging::ErrorCode> {
  static constexpr auto variants =
      vp::logging::detail::variants_of<vp::logging::ErrorCodeInfo, vp::logging::ErrorCode>(
          vp::logging::kErrorCodeTable);
};

template <>
struct vp::json::Record<vp::logging::AppLogEntry> {
  using E = vp::logging::AppLogEntry;
  static constexpr std::string_view name = "AppLogEntry";
  static constexpr auto fields =
      std::tuple{field("level", &E::level), field("code", &E::code), field("feature", &E::feature),
                 field("message", &E::message), field("timestamp", &E::timestamp)};
};
