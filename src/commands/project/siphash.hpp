#pragma once
// SipHash-1-3 with a 128-bit key: the disk probe's content hash.

#include <cstdint>
#include <string_view>

namespace vp::commands {

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace vp::commands
