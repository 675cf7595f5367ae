/*
 * Converts paths between UTF-8 text and the native form, and decides whether a path stays below a
 * given root. resolve_inside first judges the text alone, splitting it into components and
 * cancelling ".." without touching the disk, and then walks those components on disk to see where
 * links take them. real_path_inside needs a path that exists and hands back its resolved location,
 * while resolve_inside also takes names not yet created and hands back the unresolved join. Both
 * end in is_within, which compares components as they stand, so both sides are canonicalised
 * first.
 */
#include "base/paths.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vp {

namespace fs = std::filesystem;

#ifdef _WIN32

fs::path path_from_utf8(std::string_view text) {
  // The conversion call reports an error for a length of zero, so empty text is answered here.
  if (text.empty()) return fs::path();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return fs::path(wide);
}

namespace {
// The first call only measures and the second fills. False means the measuring call produced
// nothing, which with WC_ERR_INVALID_CHARS in flags happens for an unpaired surrogate.
bool wide_to_utf8(const std::wstring& wide, DWORD flags, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  const int n = WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return true;
}
}  // namespace

std::string path_to_utf8(const fs::path& path) {
  std::string out;
  wide_to_utf8(path.native(), 0, out);
  return out;
}

Result<std::string> path_to_utf8_strict(const fs::path& path) {
  std::string out;
  if (!wide_to_utf8(path.native(), WC_ERR_INVALID_CHARS, out)) return fail("Invalid path encoding");
  return out;
}

#else

fs::path path_from_utf8(std::string_view text) { return fs::path(std::string(text)); }

std::string path_to_utf8(const fs::path& path) { return sanitize_utf8(path.native()); }

Result<std::string> path_to_utf8_strict(const fs::path& path) {
  if (!is_valid_utf8(path.native())) return fail("Invalid path encoding");
  return path.native();
}

#endif

std::string to_forward_slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

fs::path normalize_lexically(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  // "a/b/" comes back with an empty last component; drop it unless the path is
  // nothing but a root.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  // Only an empty input is still empty here, since "a/.." already normalises to ".".
  if (normal.empty()) return fs::path(".");
  return normal;
}

// Walks both paths in step until outer runs out; whatever is left of inner lies below it. "/a/b"
// does not contain "/a/bc" because the components "b" and "bc" differ, though the strings share a
// prefix.
bool is_within(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o) {
    if (o->empty()) continue;  // a trailing separator of `outer`
    if (i == inner.end() || *o != *i) return false;
    ++i;
  }
  return true;
}

std::string quoted_path(const fs::path& path) {
  std::string out;
  json::append_quoted(out, path_to_utf8(path));
  return out;
}

Result<fs::path> real_path_inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return fail(os_error_text(ec));
  // The root is resolved too; otherwise a root reached through a link would never match the
  // resolved path.
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return fail(os_error_text(ec));
  if (!is_within(real_root, real)) {
    return fail(quoted_path(path) + " leads out of the project folder through a link");
  }
  return real;
}

Result<fs::path> resolve_inside(const fs::path& root, std::string_view relative, RootUse root_use) {
  if (relative.find('\0') != std::string_view::npos) return fail("path contains a NUL byte");
  // Messages show the path as it was typed, backslashes included, so this copy is taken apart from
  // the converted one.
  const std::string shown = sanitize_utf8(relative);
  const std::string text = to_forward_slashes(relative);

  // Runs after the backslash conversion, so "\\server\share" is caught here as well.
  if (!text.empty() && text.front() == '/') return fail(fmt::format("path is absolute: {}", shown));
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.size() >= 2 && is_letter(text[0]) && text[1] == ':') {
    return fail(fmt::format("path is absolute: {}", shown));
  }
#ifdef _WIN32
  // Any other colon names a drive-relative path or an alternate data stream.
  if (text.find(':') != std::string::npos) return fail(fmt::format("path is absolute: {}", shown));
#endif

  std::vector<std::string> parts;
  std::size_t start = 0;
  // With <= the empty piece after a trailing slash, or of an empty text, still gets its turn;
  // start then becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "..") {
      // For "resources/../../outside" the first ".." removes "resources" and the second finds
      // nothing left to remove.
      if (parts.empty()) return fail(fmt::format("path leaves the folder: {}", shown));
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty() && root_use == RootUse::Refuse) {
    return fail(fmt::format("path names the folder itself: {}", shown));
  }

  fs::path result = normalize_lexically(root);
  for (const auto& part : parts) result /= path_from_utf8(part);

  // Links: follow what exists of the path on disk and see where it really ends up.
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return result;  // no root on disk, so nothing below it to follow
  fs::path existing = root;
  std::size_t k = 0;
  // Afterwards existing is the deepest component found and k the index of the first one not found:
  // 1 for "resources/new.png" when only the folder exists. symlink_status looks at the link
  // itself, so a link with a missing target is refused below instead of passing for a name that is
  // still free.
  for (; k < parts.size(); ++k) {
    const fs::path next = existing / path_from_utf8(parts[k]);
    const fs::file_status st = fs::symlink_status(next, ec);
    if (ec || st.type() == fs::file_type::not_found) break;
    if (st.type() == fs::file_type::symlink) {
      const fs::file_status target = fs::status(next, ec);
      if (ec || target.type() == fs::file_type::not_found) {
        return fail(fmt::format("path passes through a broken link: {}", shown));
      }
    }
    existing = next;
  }
  fs::path real = fs::canonical(existing, ec);
  if (ec) return fail(os_error_text(ec));
  // canonical needs an existing path, so the components not found are appended as text. If
  // "escape" links to a folder outside, "escape/new.txt" becomes a path in that folder and fails
  // the check below.
  for (std::size_t j = k; j < parts.size(); ++j) real /= path_from_utf8(parts[j]);
  if (!is_within(real_root, real)) {
    return fail(fmt::format("path leads out of the folder through a link: {}", shown));
  }
  // A link can lead back to the root although parts is not empty, which the earlier check on the
  // text cannot notice.
  if (root_use == RootUse::Refuse && real.lexically_normal() == real_root.lexically_normal()) {
    return fail(fmt::format("path names the folder itself: {}", shown));
  }
  return result;
}

}  // namespace vp
