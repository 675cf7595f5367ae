#pragma once
// Minisign signatures (Ed25519, plain or over the BLAKE2b-512 digest of the
// file), as update files are signed. Keys and signatures are taken as the
// text of their files; the configuration holds the public-key file in Base64.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vp::shell::webview {

// Checks `signature_file` (the text of a ".minisig" file) over `data` with
// the public key in `public_key_file` (the text of a minisign public-key file).
// Both the signature and the global signature over the trusted comment must
// hold, and the key ids must agree.
Status verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                       std::string_view data);

// Standard Base64 to bytes; none on bad input.
Result<std::string> decode_base64(std::string_view text);

}  // namespace vp::shell::webview
