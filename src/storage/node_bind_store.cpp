// The node and bind side of Sitter: node files in "nodes", wrapped in the
// envelope {"id", "format_version": 1, "content"}, and bind files in "binds",
// passed through as text.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "project/project_layout.hpp"
#include "storage/json_equal.hpp"
#include "storage/node_save_memo.hpp"
#include "storage/store_support.hpp"
#include "storage/stores.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordSuffix = ".json";

// Whether the stored node file text `stored` already holds `content`: the
// exact bytes that would be written, or else the same value (member order,
// `id` and `format_version` do not matter).
bool stored_content_equals(const std::string& stored, std::string_view new_bytes,
                           const Json& content) {
  if (stored == new_bytes) return true;
  auto value = json::parse(stored);
  if (!value || !value->is_object()) return false;
  auto it = value->find("content");
  return it != value->end() && json_equal(*it, content);
}

// The node file {"id", "format_version": 1, "content"} as the pretty writer
// lays it out, without copying the content into an envelope value. With
// `previous`, the file this store laid out last, the parts of the content that
// did not change are copied from it.
std::string node_file_text(std::string_view name, const Json& content, std::size_t size_hint,
                           const NodeSaveMemo::Known* previous = nullptr) {
  std::string text;
  text.reserve(size_hint + 128);
  text += "{\n  \"id\": ";
  json::append_quoted(text, name);
  text += ",\n  \"format_version\": 1,\n  \"content\": ";
  if (previous && previous->laid_out && previous->text->starts_with(text)) {
    json::append_pretty_reusing(text, content, 1, *previous->content,
                                std::string_view(*previous->text).substr(text.size()));
  } else {
    json::append_pretty(text, content, 1);
  }
  text += "\n}";
  return text;
}

// A node's file in `folder`. The empty id names "nodes/.json", a file like
// any other; every other id passes the common name rule.
Result<fs::path> node_file(const fs::path& folder, std::string_view name) {
  if (name.empty()) return folder / path_from_utf8(std::string(kRecordSuffix));
  return named_file(folder, name, kRecordSuffix);
}

Status delete_if_present(const fs::path& root, const fs::path& file) {
  if (!entry_exists(file)) return {};
  return remove_file_inside(root, file);
}

}  // namespace

Result<Json> Sitter::load_node_file(std::string_view name) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = node_file(access->path / project::kNodesDir, name);
  if (!file) return fail(std::move(file.error()));
  if (!entry_exists(*file)) return fail("Node file " + path_to_utf8(*file) + " not found");
  auto text = read_text_file(access->path, *file);
  if (!text) return fail(std::move(text.error()));
  auto doc = json::parse(*text);
  if (!doc) return fail(std::move(doc.error()));
  if (!doc->is_object()) return fail("Invalid node file format: missing content");
  auto it = doc->find("content");
  if (it == doc->end()) return fail("Invalid node file format: missing content");
  // The editor saves what it loaded at its first pause: remembering it here
  // spares that save the parse.
  node_memo_->remember(*file, std::move(*text), *it);
  return std::move(*it);
}

Result<bool> Sitter::save_node_file(std::string_view name, SharedDocument content) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path folder = access->path / project::kNodesDir;
  auto file = node_file(folder, name);
  if (!file) return fail(std::move(file.error()));
  if (auto ok = ensure_folder(folder); !ok) return fail(std::move(ok.error()));

  // Any trouble reading the old file only means it has to be written.
  // Bytes equal to the remembered text need no UTF-8 check of their own, and
  // no copy: they are compared as they are read.
  const bool exists = entry_exists(*file);
  std::optional<NodeSaveMemo::Known> known = node_memo_->find(*file);
  bool as_remembered = false;
  if (known && exists) {
    auto holds = file_inside_holds(access->path, *file, *known->text);
    as_remembered = holds && *holds;
  }
  if (as_remembered) {
    // The file still holds what this store last wrote or read: the content
    // remembered with it answers without a parse.
    if (json_equal(*known->content, *content)) return false;
    std::string text = node_file_text(name, *content, known->text->size(), &*known);
    // The previous chapter is no longer needed: it is freed, and the new one
    // measured for the memo, while the disk takes the new one, and before the
    // answer.
    known.reset();
    std::optional<std::size_t> tree_bytes;
    auto ok = write_file_inside(access->path, *file, text, [&] {
      node_memo_->forget(*file);
      node_memo_->release_dropped();
      tree_bytes = NodeSaveMemo::measure(*content);
    });
    if (!ok) {
      node_memo_->forget(*file);
      return fail(std::move(ok.error()));
    }
    node_memo_->remember(*file, std::move(text), std::move(content), true, tree_bytes);
    return true;
  }
  Result<std::string> stored = fail(std::string());
  if (exists) stored = read_file_inside(access->path, *file);
  if (stored && !is_valid_utf8(*stored)) stored = fail(std::string());
  if (stored) {
    std::string text = node_file_text(name, *content, stored->size());
    if (stored_content_equals(*stored, text, *content)) {
      const bool laid_out = *stored == text;
      node_memo_->remember(*file, std::move(*stored), std::move(content), laid_out);
      return false;
    }
    return write_node_text(access->path, *file, std::move(text), std::move(content));
  }
  std::string text = node_file_text(name, *content, stored ? stored->size() : 0);
  return write_node_text(access->path, *file, std::move(text), std::move(content));
}

Result<std::optional<bool>> Sitter::save_node_text(std::string_view name, std::string_view text,
                                                   std::string_view expected) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = node_file(access->path / project::kNodesDir, name);
  if (!file) return fail(std::move(file.error()));
  // A file missing or unreadable holds nothing the caller expects.
  if (!entry_exists(*file)) return std::optional<bool>();
  auto as_expected = file_inside_holds(access->path, *file, expected);
  if (!as_expected) return std::optional<bool>();
  if (!*as_expected) {
    auto as_sent = file_inside_holds(access->path, *file, text);
    if (as_sent && *as_sent) return std::optional<bool>(false);
    return std::optional<bool>();
  }
  if (text == expected) return std::optional<bool>(false);
  // What this store remembers of the file no longer holds once it is written.
  node_memo_->forget(*file);
  if (auto ok = write_file_inside(access->path, *file, text); !ok)
    return fail(std::move(ok.error()));
  return std::optional<bool>(true);
}

Result<bool> Sitter::write_node_text(const fs::path& root, const fs::path& file, std::string text,
                                     SharedDocument content) const {
  if (auto ok = write_file_inside(root, file, text); !ok) {
    node_memo_->forget(file);
    return fail(std::move(ok.error()));
  }
  node_memo_->remember(file, std::move(text), std::move(content), true);
  return true;
}

Status Sitter::delete_node_file(std::string_view name) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = node_file(access->path / project::kNodesDir, name);
  if (!file) return fail(std::move(file.error()));
  node_memo_->forget(*file);
  return delete_if_present(access->path, *file);
}

void Sitter::release_dropped() const { node_memo_->release_dropped(); }

Result<std::string> Sitter::load_bind_file(std::string_view id) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  auto file = named_file(access->path / project::kBindsDir, id, kRecordSuffix);
  if (!file) return fail(std::move(file.error()));
  if (!entry_exists(*file)) return fail("Bind file " + path_to_utf8(*file) + " not found");
  return read_text_file(access->path, *file);
}

Status Sitter::save_bind_file(std::string_view id, std::string_view content) const {
  auto access = open_root();
  if (!access) return fail(std::move(access.error()));
  const fs::path folder = access->path / project::kBindsDir;
  auto file = named_file(folder, id, kRecordSuffix);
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
  auto file = named_file(access->path / project::kBindsDir, id, kRecordSuffix);
  if (!file) return fail(std::move(file.error()));
  return delete_if_present(access->path, *file);
}

}  // namespace vp::storage
