#pragma once
// The terms of use and the privacy policy built into the program, each with
// the SHA-256 digest of its bytes (64 lowercase hexadecimal characters), by
// which the interface records which wording the user agreed to.

#include <string>
#include <string_view>
#include <tuple>

#include "base/json_record.hpp"

namespace vp::commands {

struct LegalData {
  std::string terms_hash;
  std::string terms_content;
  std::string privacy_hash;
  std::string privacy_content;
};

LegalData legal_data();

}  // namespace vp::commands

namespace vp::json {
template <>
struct Record<vp::commands::LegalData> {
  using T = vp::commands::LegalData;
  static constexpr std::string_view name = "LegalData";
  static constexpr auto fields = std::tuple{
      field("terms_hash", &T::terms_hash), field("terms_content", &T::terms_content),
      field("privacy_hash", &T::privacy_hash), field("privacy_content", &T::privacy_content)};
};
}  // namespace vp::json
