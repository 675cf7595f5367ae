/*
 * Decides whether the file behind an absolute asset record may be read, and tells a file's media
 * kind from its first bytes. The checks go from the text of the path to the file system and end
 * with the content, so a path refused early is never opened. The caller gets the canonical path,
 * with links already followed, instead of the stored one.
 */
#include "assets/absolute_asset_file.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <system_error>

#include "base/paths.hpp"

namespace vp::assets {

namespace fs = std::filesystem;

namespace {

// Enough for every signature below and for the white space and XML prologue
// that may come before an "<svg" element.
constexpr std::size_t kHeadBytes = 1024;

// The length is tested first: a head too short for the magic is no match, and substr is never
// given an offset beyond the end.
bool at(std::string_view head, std::size_t offset, std::string_view magic) {
  return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

// An ISO media file ("ftyp" box at byte 4): pictures and films share the
// container, the brand tells them apart.
std::optional<std::string_view> iso_media_kind(std::string_view head) {
  // Twelve bytes are needed: four of box size, "ftyp", and the four of the brand.
  if (!at(head, 4, "ftyp") || head.size() < 12) return std::nullopt;
  const std::string_view brand = head.substr(8, 4);
  static constexpr std::array<std::string_view, 6> pictures = {"avif", "avis", "heic",
                                                               "heix", "mif1", "msf1"};
  for (std::string_view p : pictures) {
    if (brand == p) return "image";
  }
  // Whatever brand is not listed as a picture counts as film, such as "isom" or "qt  ".
  return "video";
}

// Accepts "<svg" at the start, after an optional byte order mark and white space. After an XML
// declaration, a comment or a doctype the element may come anywhere later in the head, so an XML
// file without it, such as "<?xml version="1.0"?><html/>", is no picture.
bool is_svg(std::string_view head) {
  std::size_t i = 0;
  if (at(head, 0, "\xEF\xBB\xBF")) i = 3;
  while (i < head.size() &&
         (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
    ++i;
  const std::string_view rest = head.substr(i);
  if (rest.starts_with("<svg")) return true;
  if (!rest.starts_with("<?xml") && !rest.starts_with("<!--") && !rest.starts_with("<!DOCTYPE"))
    return false;
  return rest.find("<svg") != std::string_view::npos;
}

// Compares whole path components, so "/proc/self" lies under "/proc" but "/process" does not. A
// folder lies under itself.
bool lies_under(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> sniff_media_kind(std::string_view head) {
  struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view kind;
  };
  // Signatures with a zero byte carry their length, because a view made from a plain literal would
  // end at the first zero: "II*\0" would shrink to three bytes.
  static constexpr Signature signatures[] = {
      {0, "\x89PNG\r\n\x1A\n", "image"},
      {0, "\xFF\xD8\xFF", "image"},
      {0, "GIF87a", "image"},
      {0, "GIF89a", "image"},
      {0, "BM", "image"},
      {0, std::string_view("II*\0", 4), "image"},
      {0, std::string_view("MM\0*", 4), "image"},
      {0, std::string_view("\0\0\1\0", 4), "image"},
      {0, "8BPS", "image"},
      {0, "\x1A\x45\xDF\xA3", "video"},
      {0, "OggS", "video"},
      {0, std::string_view("\0\0\1\xBA", 4), "video"},
      {0, std::string_view("\0\0\1\xB3", 4), "video"},
      {0, "%PDF-", "pdf"},
  };
  for (const Signature& s : signatures) {
    if (at(head, s.offset, s.magic)) return s.kind;
  }
  // WebP and AVI share the RIFF container. Bytes 4 to 7 hold a size, so the form name at byte 8
  // decides; other RIFF forms end up with no kind.
  if (at(head, 0, "RIFF") && at(head, 8, "WEBP")) return "image";
  if (at(head, 0, "RIFF") && at(head, 8, "AVI ")) return "video";
  if (auto kind = iso_media_kind(head)) return kind;
  if (is_svg(head)) return "image";
  return std::nullopt;
}

Result<fs::path> check_absolute_asset_file(std::string_view stored_path,
                                           std::string_view asset_type) {
  const fs::path given = path_from_utf8(stored_path);
  if (!given.is_absolute()) {
    return fail("An absolute asset path must be absolute: " + std::string(stored_path));
  }
  // The stored form first, so that nothing below those folders is even looked
  // at; then where its links lead.
  const auto under_system = [](const fs::path& path) {
    for (const char* system : {"/proc", "/sys", "/dev"}) {
      if (lies_under(path, system)) return true;
    }
    return false;
  };
  const auto refused = [&] {
    return fail("Refusing to read asset file under /proc, /sys or /dev: " +
                std::string(stored_path));
  };
  // Dots are resolved in the text alone, which turns "/dev/../proc/self/environ" into
  // "/proc/self/environ" and refuses it.
  if (under_system(given.lexically_normal())) return refused();
  std::error_code ec;
  // Follows the links and needs the file to exist. Whatever error comes up here is reported as
  // "not found".
  const fs::path file = fs::canonical(given, ec);
  if (ec) return fail("Asset file " + quoted_path(given) + " not found");
  if (under_system(file)) return refused();
  // Must come before the open, since opening a named pipe could wait for a writer without end.
  if (!fs::is_regular_file(file, ec)) {
    return fail("Asset file " + quoted_path(given) + " is not a regular file");
  }
  std::ifstream in(file, std::ios::binary);
  std::string head(kHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer puts the stream in a failed state, but gcount still tells how
  // much arrived. A file that cannot be opened gives an empty head and is refused below as the
  // wrong kind.
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  const std::optional<std::string_view> kind = sniff_media_kind(head);
  // The sniffer knows just "image", "video" and "pdf", so a record of another type, such as
  // "text", is refused whatever its file holds.
  if (!kind || *kind != asset_type) {
    return fail("Asset file " + quoted_path(given) + " is not a file of the asset's kind (" +
                std::string(asset_type) + ")");
  }
  return file;
}

}  // namespace vp::assets
