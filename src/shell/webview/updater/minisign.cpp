/*
 * Checks a minisign signature by splitting the key file and the signature file into lines and
 * decoding the Base64 ones to bytes. verify_minisign first settles the lengths and the key id,
 * then checks the signature over the data, and last the global signature over the first signature
 * joined with the trusted comment. The same public key serves both checks, and success is returned
 * after both have held. Nothing is kept between calls.
 */
#include "shell/webview/updater/minisign.hpp"

#include <sodium.h>

#include <vector>

namespace vp::shell::webview {

namespace {

// The views point into `text`, so the caller's text must outlive them. A "\r\n" ending is dropped
// whole, and a final newline adds no empty line: "a\r\nb\n" gives "a" and "b". Empty text gives no
// lines, which is why callers test the count before indexing.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  // Decoded bytes are never more than the Base64 characters, so the text's size is room enough;
  // the real size is set afterwards.
  std::string out(text.size(), '\0');
  std::size_t size = 0;
  // With no characters to ignore and no end pointer, decoding fails on a space or line break
  // instead of stopping there with part of the bytes.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail("invalid Base64 text");
  }
  out.resize(size);
  return out;
}

Status verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                       std::string_view data) {
  // sodium_init gives 1 when the library is already set up, so a repeated call is no error; a
  // negative result is.
  if (sodium_init() < 0) return fail("The signature check cannot start");
  const auto key_lines = lines_of(public_key_file);
  if (key_lines.size() < 2) return fail("The update key is no minisign public key");
  auto key = decode_base64(key_lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of Ed25519 key. The size is tested before the
  // bytes are used, as the key pointer below starts at offset 10.
  if (!key || key->size() != 42 || key->substr(0, 2) != "Ed") {
    return fail("The update key is no minisign public key");
  }
  const auto sig_lines = lines_of(signature_file);
  if (sig_lines.size() < 4 || !sig_lines[2].starts_with(kTrusted)) {
    return fail("The update signature is malformed");
  }
  auto sig = decode_base64(sig_lines[1]);
  auto global = decode_base64(sig_lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature. The global signature has no such
  // header and is 64 bytes bare.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return fail("The update signature is malformed");
  }
  const std::string algorithm = sig->substr(0, 2);
  if (sig->substr(2, 8) != key->substr(2, 8)) {
    return fail("The update was signed with another key");
  }
  // Both pointers reach into the decoded strings, which must stay unchanged until the last check.
  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 10);
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int verified = -1;
  // The signature's own two letters choose the mode: "Ed" signs the data itself, "ED" its 64-byte
  // BLAKE2b digest. The key file says "Ed" in both cases.
  if (algorithm == "Ed") {
    verified = crypto_sign_verify_detached(
        signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk);
  } else if (algorithm == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, digest, sizeof digest, pk);
  } else {
    return fail("The update signature uses an unknown algorithm");
  }
  if (verified != 0) return fail("The update signature does not match");
  const std::string_view comment = sig_lines[2].substr(kTrusted.size());
  // The signed message is the 64 signature bytes followed by the comment without its "trusted
  // comment: " prefix and line ending. Joining them ties the comment to this one signature, so it
  // cannot be moved to another.
  std::string signed_comment(sig->substr(10, 64));
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), pk) != 0) {
    return fail("The update signature's trusted comment does not match");
  }
  return {};
}

}  // namespace vp::shell::webview
