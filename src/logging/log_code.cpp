/*
 * Looks up log codes by number and by identifier in the constant table. Number searches are binary
 * and depend on ascending order, which is checked at compile time.
 */
#include "logging/log_code.hpp"

#include <algorithm>
#include <array>

namespace vp::logging {
namespace {

constexpr bool ascending() {
  for (std::size_t i = 1; i < kLogCodeTable.size(); ++i) {
    const auto& previous = kLogCodeTable[i - 1];
    // Equal numbers fail as well, so a duplicate cannot compile.
    if (log_code_number(previous.code) >= log_code_number(kLogCodeTable[i].code)) return false;
  }
  return true;
}
static_assert(ascending(), "log codes must stay in ascending number order");

}  // namespace

std::span<const LogCodeInfo> log_code_table() noexcept { return kLogCodeTable; }

std::optional<LogCode> log_code_from_number(std::uint32_t number) noexcept {
  const auto it = std::lower_bound(
      kLogCodeTable.begin(), kLogCodeTable.end(), number,
      [](const LogCodeInfo& info, std::uint32_t n) { return log_code_number(info.code) < n; });
  // lower_bound stops at the first entry not below the number: 118 lands on 120, which differs,
  // and 1000 runs off the end. Both give nullopt.
  if (it == kLogCodeTable.end() || log_code_number(it->code) != number) return std::nullopt;
  return it->code;
}

std::string_view log_code_name(LogCode code) noexcept {
  const auto it = std::lower_bound(
      kLogCodeTable.begin(), kLogCodeTable.end(), log_code_number(code),
      [](const LogCodeInfo& info, std::uint16_t n) { return log_code_number(info.code) < n; });
  // A stored code is always a member; anything else came from a bad cast.
  if (it == kLogCodeTable.end() || it->code != code) return "Unknown";
  return it->name;
}

std::optional<LogCode> log_code_from_name(std::string_view name) noexcept {
  // Linear, because the table is sorted by number and not by name.
  for (const auto& info : kLogCodeTable) {
    if (info.name == name) return info.code;
  }
  return std::nullopt;
}

}  // namespace vp::logging
