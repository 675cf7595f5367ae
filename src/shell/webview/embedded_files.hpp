#pragma once
// The interface files compiled into the executable. The build tool
// (tools/embed_files) generates one table of them: each file compressed as a
// single brotli stream, sorted by path, with the script hashes the page's
// content-security policy must list.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vp::shell::webview {

struct EmbeddedFile {
  std::string_view path;                  // begins with "/", relative to the built interface folder
  std::span<const unsigned char> stored;  // one brotli stream
  std::size_t plain_size = 0;
};

// The inline-script hashes of one HTML page.
struct PageHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;  // in byte order of their paths
  // "'sha256-<Base64>'" for every script file, in path order: allowed on every page.
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> page_hashes;  // in path order

  // The file with exactly this path, or null.
  const EmbeddedFile* find(std::string_view path) const;
  // The inline-script hashes of this page (empty when it has none).
  std::span<const std::string_view> hashes_of_page(std::string_view path) const;
};

// A named text the build compiled in beside the files (the configuration
// records). Empty when no text has that name.
struct EmbeddedText {
  std::string_view name;
  std::string_view text;
};

// Decompresses a stored file; a stream that does not decode to exactly the
// recorded size is refused.
Result<std::string> decompress(const EmbeddedFile& file);

// The content-security source for a script: "'sha256-" + Base64 of the
// SHA-256 digest of the bytes + "'".
std::string script_hash(std::string_view bytes);

// The text between the opening and closing tags of every inline script of an
// HTML page (scripts with a "src" attribute or a non-script type are skipped).
std::vector<std::string_view> inline_scripts(std::string_view html);

// What the generated table provides (defined in the generated source of the
// vp_shell_webview_ui library).
const EmbeddedAssets& embedded_ui();
std::string_view embedded_text(std::string_view name);

}  // namespace vp::shell::webview
