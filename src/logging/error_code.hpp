#pragma once
// The user-facing error kinds. The core's own failures carry plain messages;
// the kinds serve the interface, which lists them and shows them in dialogs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vp::logging {

enum class ErrorCode : std::uint16_t {
  ProjectNotFound = 1001,
  ProjectAlreadyExists = 1002,
  InvalidProjectFormat = 1003,
  ProjectLocked = 1004,
  FileNotFound = 2001,
  PermissionDenied = 2002,
  DiskFull = 2003,
  IoError = 2004,
  InternalError = 9001,
  UnknownError = 9999,
};

struct ErrorCodeInfo {
  ErrorCode code;
  std::string_view label;
  std::string_view name;
};

// Every kind in table order.
inline constexpr auto kErrorCodeTable = std::to_array<ErrorCodeInfo>({
    {ErrorCode::ProjectNotFound, "E1001", "ProjectNotFound"},
    {ErrorCode::ProjectAlreadyExists, "E1002", "ProjectAlreadyExists"},
    {ErrorCode::InvalidProjectFormat, "E1003", "InvalidProjectFormat"},
    {ErrorCode::ProjectLocked, "E1004", "ProjectLocked"},
    {ErrorCode::FileNotFound, "E2001", "FileNotFound"},
    {ErrorCode::PermissionDenied, "E2002", "PermissionDenied"},
    {ErrorCode::DiskFull, "E2003", "DiskFull"},
    {ErrorCode::IoError, "E2004", "IoError"},
    {ErrorCode::InternalError, "E9001", "InternalError"},
    {ErrorCode::UnknownError, "E9999", "UnknownError"},
});

// One row of the catalogue; the texts are constants.
struct ErrorCodeEntry {
  std::uint32_t code = 0;  // 1001
  std::string_view label;  // "E1001"
  std::string_view tag;    // "ProjectNotFound"

  friend bool operator==(const ErrorCodeEntry&, const ErrorCodeEntry&) = default;
};

// "E" followed by the four digits of the number ("E1003").
std::string_view error_code_text(ErrorCode code) noexcept;

// The identifier ("InvalidProjectFormat").
std::string_view error_code_name(ErrorCode code) noexcept;

std::optional<ErrorCode> error_code_from_name(std::string_view name) noexcept;

// The ten rows in table order.
std::vector<ErrorCodeEntry> list_error_codes();

// {"code": 1001, "label": "E1001", "tag": "ProjectNotFound"}
nlohmann::ordered_json to_json(const ErrorCodeEntry& entry);

}  // namespace vp::logging
