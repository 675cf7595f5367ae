/*
 * Looks up files in a compiled-in table, unpacks them, and computes the script hashes that a
 * content-security policy lists. Lookup and decompression work on one table entry at a time and
 * report a missing or damaged file to the caller. The hash side pairs inline_scripts, which cuts
 * script bodies out of a page, with script_hash, which formats the digest of such a body. The HTML
 * scan is a plain text search built on small case-insensitive helpers, not a full parser.
 */
#include "shell/webview/embedded_files.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vp::shell::webview {

// The binary search relies on the files being sorted by path. It lands on the first path not below
// the wanted one, hence the equality test: with "/a.js" and "/c.js" stored, "/b.js" lands on
// "/c.js" and gives null.
const EmbeddedFile* EmbeddedAssets::find(std::string_view path) const {
  const auto it = std::lower_bound(
      files.begin(), files.end(), path,
      [](const EmbeddedFile& file, std::string_view wanted) { return file.path < wanted; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::span<const std::string_view> EmbeddedAssets::hashes_of_page(std::string_view path) const {
  for (const PageHashes& page : page_hashes) {
    if (page.path == path) return page.hashes;
  }
  return {};
}

Result<std::string> decompress(const EmbeddedFile& file) {
  // One byte more than recorded, so that a stream longer than recorded shows.
  std::string out(file.plain_size + 1, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t size = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      file.stored.size(), file.stored.data(), &size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    return fail(fmt::format("The embedded file {} cannot be decompressed", file.path));
  }
  // For a recorded size of 10 the buffer holds 11 bytes: a stream of 9 or 11 bytes decodes and is
  // refused here, while one of 12 does not fit and already failed above.
  if (size != file.plain_size) {
    return fail(fmt::format("The embedded file {} decompresses to {} bytes instead of {}",
                            file.path, size, file.plain_size));
  }
  out.resize(size);
  return out;
}

std::string script_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the closing NUL, so the 32-byte digest needs 44 characters plus one
  // and can be formatted as a C string.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return fmt::format("'sha256-{}'", base64);
}

namespace {

// Only the text is lower-cased, so the word must be given in lower case. The position must not
// exceed the text's size, or the unsigned subtraction wraps.
bool iequals_at(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  }
  return true;
}

std::size_t ifind(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    if (iequals_at(text, at, word)) return at;
  }
  return std::string_view::npos;
}

// The value of one attribute of a start tag, lower-cased; none when absent.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  while ((at = ifind(tag, name, at)) != std::string_view::npos) {
    // A match counts only as a whole name: whitespace before it, and no letter, digit or hyphen
    // after it. Looking for "src" thus passes over "data-src" and "src-x".
    const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    std::size_t after = at + name.size();
    if (!starts || (after < tag.size() &&
                    (std::isalnum(static_cast<unsigned char>(tag[after])) || tag[after] == '-'))) {
      at = after;
      continue;
    }
    while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
    // A name without a value gives an empty string, which callers can tell from the nullopt of an
    // absent attribute.
    if (after >= tag.size() || tag[after] != '=') return std::string();
    ++after;
    while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
    std::string value;
    if (after < tag.size() && (tag[after] == '"' || tag[after] == '\'')) {
      const char quote = tag[after];
      const std::size_t end = tag.find(quote, after + 1);
      // Without a closing quote the value runs to the end of the tag.
      value =
          std::string(tag.substr(after + 1, end == std::string_view::npos ? end : end - after - 1));
    } else {
      std::size_t end = after;
      while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) &&
             tag[end] != '>')
        ++end;
      value = std::string(tag.substr(after, end - after));
    }
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
  }
  return std::nullopt;
}

// A missing or empty type counts as a script; a type not listed here, such as "application/json",
// marks the element as data.
bool runs_as_script(std::string_view tag) {
  const auto type = attribute(tag, "type");
  return !type || type->empty() || *type == "module" || *type == "text/javascript" ||
         *type == "application/javascript";
}

}  // namespace

// The results are views into the page, so its text must outlive them. Whitespace is kept, because
// a policy hash covers the exact bytes between the tags.
std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t at = 0;
  while ((at = ifind(html, "<script", at)) != std::string_view::npos) {
    const std::size_t name_end = at + 7;
    // Another element whose name merely starts the same way, such as "<scripts>", is passed over.
    if (name_end < html.size() && !std::isspace(static_cast<unsigned char>(html[name_end])) &&
        html[name_end] != '>') {
      at = name_end;
      continue;
    }
    const std::size_t tag_end = html.find('>', name_end);
    if (tag_end == std::string_view::npos) break;
    const std::string_view tag = html.substr(at, tag_end - at);
    const std::size_t close = ifind(html, "</script", tag_end + 1);
    // An unclosed script ends the search, and the ones found before it are still returned.
    if (close == std::string_view::npos) break;
    if (!attribute(tag, "src") && runs_as_script(tag)) {
      // In "<script>ab</script>" the tag ends at 7 and the closing tag starts at 10, which gives 2
      // characters from position 8.
      scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    // Resumes behind the 8 characters of "</script", so a "<script" inside a body is not taken for
    // a new element.
    at = close + 8;
  }
  return scripts;
}

}  // namespace vp::shell::webview
