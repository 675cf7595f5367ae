// The node and bind side of Sitter: node files in "nodes", wrapped in the
// envelope {"id", "format_version": 1, "content"}, and bind files in "binds",
// passed through as text.

#include <utility>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "project/project_layout.hpp"
#include "storage/json_equal.hpp"
#include "storage/store_support.hpp"
#include "storage/stores.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kJsonSuffix = ".json";

// Whether the stored node file already holds `content`. The usual unchanged
// save finds exactly the bytes it would write and needs no parse; otherwise
// the stored `content` is compared as a value (member order, `id` and
// `format_version` do not matter). Any trouble reading the old file only
// means it has to be written.
bool stored_content_equals(const fs::path& root, const fs::path& file, std::string_view new_bytes,
                           const Json& content) {
  if (!entry_exists(file)) return false;
  auto text = read_text_file(root, file);
  if (!text) return false;
  if (*text == new_bytes) return true;
  auto stored = json::parse(*text);
  if (!stored || !stored->is_object()) return false;
  auto it = stored->find("content");
  return it != stored->end() && json_equal(*it, content);
}

// The node file {"id", "format_version": 1, "content"} as the pretty writer
// lays it out, without copying the content into an envelope value: the
// content's own text is shifted by one level (a JSON text holds no raw line
// break inside a string, so every line break is layout).
std::string node_file_text(std::string_view name, const Json& content) {
  std::string body;
  json::append_pretty(body, content);
  std::string text;
  text.reserve(body.size() + body.size() / 8 + 128);
  text += "{\n  \"id\": ";
  json::append_quoted(text, name);
  text += ",\n  \"format_version\": 1,\n  \"content\": ";
  std::string_view rest = body;
  for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos;
       rest.remove_prefix(nl + 1)) {
    text.append(rest.substr(0, nl + 1));
    text += "  ";
  }
  text.append(rest);
  text += "\n}";
  return text;
}

Status delete_if_present(const fs::path& root, const fs::path& file) {
  if (!entry_exists(file)) return {};
  return remove_file_inside(root, file);
}

}  // namespace

Result<Json> Sitter::load_node_file(std::string_view name) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = named_file(access->path / project::kNodesDir, name, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  if (!entry_exists(*file)) return fail("Node file " + quoted_path(*file) + " not found");
  auto doc = read_json_file(access->path, *file);
  if (!doc) return fail(std::move(doc.error()));
  if (!doc->is_object()) return fail("Invalid node file format: missing content");
  auto it = doc->find("content");
  if (it == doc->end()) return fail("Invalid node file format: missing content");
  return std::move(*it);
}

Result<bool> Sitter::save_node_file(std::string_view name, const Json& content) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path folder = access->path / project::kNodesDir;
  auto file = named_file(folder, name, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  if (auto ok = ensure_folder(folder); !ok) return fail(std::move(ok.error()));

  const std::string text = node_file_text(name, content);
  if (stored_content_equals(access->path, *file, text, content)) return false;
  if (auto ok = write_file_inside(access->path, *file, text); !ok) {
    return fail(std::move(ok.error()));
  }
  return true;
}

Status Sitter::delete_node_file(std::string_view name) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = named_file(access->path / project::kNodesDir, name, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  return delete_if_present(access->path, *file);
}

Result<std::string> Sitter::load_bind_file(std::string_view id) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = named_file(access->path / project::kBindsDir, id, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  if (!entry_exists(*file)) return fail("Bind file " + quoted_path(*file) + " not found");
  return read_text_file(access->path, *file);
}

Status Sitter::save_bind_file(std::string_view id, std::string_view content) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path folder = access->path / project::kBindsDir;
  auto file = named_file(folder, id, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  if (auto ok = ensure_folder(folder); !ok) return ok;
  return write_file_inside(access->path, *file, content);
}

Result<std::vector<std::string>> Sitter::list_bind_files() const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path folder = access->path / project::kBindsDir;
  std::vector<std::string> ids;
  if (!entry_exists(folder)) return ids;
  auto entries = walk_dir_inside(access->path, folder,
                                 WalkOptions{.recursive = false, .on_error = WalkErrors::Stop});
  if (!entries) return fail(std::move(entries.error()));
  for (const WalkEntry& entry : *entries) {
    // Links are followed: a link to a bind file counts, a link to a folder
    // or a broken one does not. One that leads out of the project is listed
    // and refused when it is loaded.
    if (entry.target_type != fs::file_type::regular) continue;
    if (!has_json_extension(entry.path)) continue;
    auto stem = path_to_utf8_strict(entry.path.stem());
    if (!stem) continue;
    ids.push_back(std::move(*stem));
  }
  return ids;
}

Status Sitter::delete_bind_file(std::string_view id) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = named_file(access->path / project::kBindsDir, id, kJsonSuffix);
  if (!file) return fail(std::move(file.error()));
  return delete_if_present(access->path, *file);
}

}  // namespace vp::storage
