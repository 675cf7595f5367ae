/*
 * Replaces damaged node files, bind files and asset records with sound ones built from whatever
 * can still be read. The damaged bytes are searched by a tolerant scanner (read_literal and
 * each_string_value) instead of a JSON parser, since a parser would reject them as a whole. The
 * three renew functions share one order: gather everything while the file is still in its place,
 * move it aside, then write the new file under the old name. If that write fails, the old file is
 * renamed back, so the project is not left without it.
 */
#include "storage/damaged_files.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "assets/asset_capabilities.hpp"
#include "assets/asset_record_files.hpp"
#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/os_error.hpp"
#include "base/paths.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "document/ir_node.hpp"
#include "document/ir_writer.hpp"
#include "project/asset_records.hpp"
#include "project/folder_names.hpp"
#include "project/project_bind.hpp"
#include "storage/store_support.hpp"

namespace vp::storage {

namespace fs = std::filesystem;

namespace {

// A chapter's file is a few megabytes; past this the search for its text
// would keep the writer waiting for little.
constexpr std::uintmax_t kMaxSalvageBytes = std::uintmax_t{64} << 20;
// The name given to a rebuilt bind when no non-empty name is found in its bytes.
constexpr const char* kRecoveredBindName = "Recovered Bind";
constexpr std::size_t kTitleChars = 20;

// The folder holding `file`, where it really is, once it is found inside the
// project; the entry itself is not followed.
Result<fs::path> folder_inside(const fs::path& root, const fs::path& file) {
  // A bare file name has an empty parent, for which the current folder stands in.
  return real_path_inside(root, file.has_parent_path() ? file.parent_path() : fs::path("."));
}

// The bytes of a regular file inside the project, if there are not too many.
std::optional<std::string> readable_bytes(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  // The status is that of the entry itself, so a link is not a regular file here and is not read.
  // Pipes are turned away too, before an attempt to open one could block.
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxSalvageBytes) return std::nullopt;
  // The limit is passed on again because the file may have grown since its size was asked.
  auto bytes = read_file_inside(root, file, kMaxSalvageBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The four hexadecimal digits at `pos`, when they are there.
std::optional<char32_t> hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  char32_t code = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const char h = text[pos + i];
    // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 14 and then 14 * 16 +
    // 9 = 233.
    code <<= 4;
    if (h >= '0' && h <= '9')
      code |= static_cast<char32_t>(h - '0');
    else if (h >= 'a' && h <= 'f')
      code |= static_cast<char32_t>(h - 'a' + 10);
    else if (h >= 'A' && h <= 'F')
      code |= static_cast<char32_t>(h - 'A' + 10);
    else
      return std::nullopt;
  }
  return code;
}

// One JSON string literal starting after its opening quote at `pos`, read
// as far as it goes (a cut-off file ends it); `pos` ends after it.
std::string read_literal(std::string_view text, std::size_t& pos) {
  std::string out;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == '"') return out;
    if (c != '\\') {
      // Control bytes (NULs of a zeroed block among them) are no text.
      if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
      continue;
    }
    // The text ends right after a backslash: what was read so far is kept.
    if (pos >= text.size()) break;
    const char e = text[pos++];
    switch (e) {
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      // These escapes are dropped, so an escaped carriage return and line feed leave only the line
      // feed.
      case 'r':
      case 'b':
      case 'f':
        break;
      case 'u': {
        auto code = hex4(text, pos);
        if (!code) return out;
        pos += 4;
        // A surrogate pair, when both halves are there.
        if (*code >= 0xD800 && *code <= 0xDBFF && pos + 1 < text.size() && text[pos] == '\\' &&
            text[pos + 1] == 'u') {
          // The high half has been consumed; the low half is only looked at here. If it does not
          // fit, pos stays before it and the escape is read again on its own.
          auto low = hex4(text, pos + 2);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            pos += 6;
            // Each half carries ten bits. For d83d and de00 that is 0x10000 + (0x3d << 10) + 0x200
            // = 0x1f600.
            append_utf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
            break;
          }
        }
        // Control codes and lone surrogate halves are left out, as the latter have no valid UTF-8
        // form.
        if (*code >= 0x20 && (*code < 0xD800 || *code > 0xDFFF)) append_utf8(out, *code);
        break;
      }
      default:
        // Quotes, backslashes and slashes stand for themselves; an unknown escape loses only its
        // backslash.
        out.push_back(e);
        break;
    }
  }
  return out;
}

// The string values found in `text`, each with the key it stands under.
template <class F>
void each_string_value(std::string_view text, F&& f) {
  // A literal followed by a colon is a key, and any other is a value, passed on only while a key
  // is pending. Nesting is not tracked. In {"type":"paragraph","data":["x"]} only "paragraph" is
  // passed on, because the bracket clears the key "data" before "x" is read.
  std::string key;
  bool have_key = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c != '"') {
      // A new value or member starts: a key read before belongs to it only
      // until then.
      if (c == ',' || c == '{' || c == '[' || c == '}' || c == ']') have_key = false;
      ++pos;
      continue;
    }
    ++pos;
    std::string literal = read_literal(text, pos);
    // Whitespace may stand between a key and its colon, so the search looks past it before
    // deciding which of the two the literal is.
    std::size_t next = pos;
    while (next < text.size() &&
           (text[next] == ' ' || text[next] == '\n' || text[next] == '\r' || text[next] == '\t')) {
      ++next;
    }
    if (next < text.size() && text[next] == ':') {
      key = std::move(literal);
      have_key = true;
      pos = next + 1;
      continue;
    }
    // The key is only a view of a local string that the next key overwrites, so the callback must
    // not keep it.
    if (have_key) f(std::string_view(key), std::move(literal));
    have_key = false;
  }
}

std::string stamp_now() {
  // The time is cut to whole seconds so that %S prints two digits without a fraction.
  return fmt::format("{:%Y%m%d%H%M%S}",
                     std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// Each entry becomes a plain paragraph with a new id, headings included, since the salvaged text
// no longer tells them apart. An empty list gives a document without paragraphs.
Result<std::string> node_file_text(const std::string& id, const std::vector<std::string>& paras) {
  document::ElementList elements;
  for (const std::string& para : paras) {
    document::NodeList text;
    text.push_back(document::KvzIrNode::text(para));
    elements.push_back(document::KvzIrElement{document::KvzIrAttributes{new_uuid_v7(), {}},
                                              document::KvzIrNode::paragraph(std::move(text))});
  }
  auto content = document::ir_node_to_json(document::KvzIrNode::root(std::move(elements)));
  if (!content) return fail(std::move(content.error()));
  Json file = Json::object();
  file["id"] = id;
  file["format_version"] = 1;
  file["content"] = std::move(*content);
  return json::to_pretty(file);
}

// The ids of the assets that the readable binds of the project hold, leaving
// out the bind file `except` and the trash.
std::set<std::string> assets_in_other_binds(const fs::path& root, const fs::path& except) {
  std::set<std::string> held;
  auto entries = walk_dir_inside(root, root / project::kBindsDir, {.recursive = false});
  // If the folder of binds cannot be listed, nothing counts as held, and the rebuilt bind takes in
  // every chapter that is not trashed.
  if (!entries) return held;
  for (const WalkEntry& e : *entries) {
    // The listing is not recursive, so comparing file names is enough to recognise the excluded
    // bind.
    if (!has_json_extension(e.path) || e.path.filename() == except.filename()) continue;
    auto text = read_text_file(root, e.path);
    if (!text) continue;
    // A bind that cannot be parsed is passed over, so its chapters count as held by nobody and go
    // into the bind being rebuilt.
    auto bind = project::parse_project_bind(*text);
    if (!bind || bind->id == project::kTrashBindId) continue;
    for (const auto& [key, node] : bind->nodes) {
      if (node.asset_id) held.insert(*node.asset_id);
    }
  }
  return held;
}

}  // namespace

Result<fs::path> set_aside_damaged(const fs::path& root, const fs::path& file) {
  auto folder = folder_inside(root, file);
  if (!folder) return fail(std::move(folder.error()));
  const fs::path from = *folder / file.filename();
  const std::string base = path_to_utf8(file.filename()) + ".broken-" + stamp_now();
  std::error_code ec;
  // The first try has no number and the second ends in "-2". Numbers are needed when the same file
  // is set aside twice within one second; the search gives up after 999 names.
  for (int n = 1; n < 1000; ++n) {
    const fs::path to = *folder / path_from_utf8(n == 1 ? base : fmt::format("{}-{}", base, n));
    // The entry itself is looked at, so even a dangling link counts as taken. Without this check
    // the rename could replace an earlier copy, as POSIX lets it overwrite an existing file.
    if (fs::exists(fs::symlink_status(to, ec))) continue;
    fs::rename(from, to, ec);
    if (ec) {
      return fail(fmt::format("Could not set the damaged file {} aside: {}", quoted_path(file),
                              os_error_text(ec)));
    }
    return to;
  }
  return fail(fmt::format("Could not set the damaged file {} aside: too many copies already",
                          quoted_path(file)));
}

std::vector<std::string> salvage_node_text(const fs::path& root, const fs::path& file) {
  std::vector<std::string> paragraphs;
  auto bytes = readable_bytes(root, file);
  if (!bytes) return paragraphs;
  std::string current;
  bool open = false;
  // Ends the paragraph being gathered. An empty one is dropped, and the text is made valid UTF-8
  // only here, as the scanner passes raw bytes through.
  const auto close = [&] {
    if (open && !current.empty()) paragraphs.push_back(sanitize_utf8(current));
    current.clear();
    open = false;
  };
  each_string_value(*bytes, [&](std::string_view key, std::string value) {
    if (key == "type" && (value == "paragraph" || value == "heading")) {
      close();
      open = true;
    } else if (key == "data" || key == "text") {
      // Text met before any "paragraph" or "heading" opens a paragraph too, so a file whose
      // beginning is lost still gives up its words.
      open = true;
      current += value;
    }
  });
  // The last paragraph has no following block to end it.
  close();
  return paragraphs;
}

Status renew_node_file(const fs::path& root, const fs::path& file) {
  // The text must be read before the file is moved, as it is looked up under its own name. A
  // failure up to the move leaves the project untouched.
  std::vector<std::string> text = salvage_node_text(root, file);
  auto document = node_file_text(path_to_utf8(file.stem()), text);
  if (!document) return fail(std::move(document.error()));
  auto aside = set_aside_damaged(root, file);
  if (!aside) return fail(std::move(aside.error()));
  if (auto written = write_file_inside(root, file, *document); !written) {
    // The write failed, so the damaged file goes back to its name. The caller gets the error of
    // the write, whatever becomes of this rename.
    std::error_code ec;
    fs::rename(*aside, file, ec);
    return written;
  }
  return {};
}

Status renew_bind_file(const fs::path& root, const fs::path& file) {
  project::ProjectBind bind;
  // The id comes from the file name, not from the damaged bytes, so it fits the name under which
  // the bind is written again.
  bind.id = path_to_utf8(file.stem());
  bind.name = kRecoveredBindName;
  if (auto bytes = readable_bytes(root, file)) {
    bool named = false;
    each_string_value(*bytes, [&](std::string_view key, std::string value) {
      // The scan cannot be stopped from here, so later names are ignored: the first non-empty one
      // wins.
      if (named) return;
      if (key == "name" && !value.empty()) {
        bind.name = sanitize_utf8(value);
        named = true;
      }
    });
  }
  // The trash bind has a fixed name, whatever was found, and is rebuilt without chapters.
  if (bind.id == project::kTrashBindId) bind.name = project::kTrashBindName;

  if (bind.id != project::kTrashBindId) {
    const std::set<std::string> held = assets_in_other_binds(root, file);
    // These pointers lead into records, which must stay alive and unchanged until the loop below
    // is done.
    std::vector<const project::AssetMetadata*> chapters;
    const auto records = assets::load_all_asset_metadata(root);
    for (const auto& [id, record] : records) {
      // A record that does not say whether it is trashed counts as not trashed.
      if (record.is_trashed.value_or(false) || held.contains(id)) continue;
      chapters.push_back(&record);
    }
    // The order they were made in is the best guess at the book's order; ids
    // made in one second (an import's) are in the order they were made.
    std::ranges::sort(chapters, {}, [](const project::AssetMetadata* r) {
      return std::tie(r->created_at, r->id);
    });
    int rank = 0;
    for (const project::AssetMetadata* record : chapters) {
      const std::string node_id = new_uuid_v7().to_string();
      bind.nodes[node_id] =
          project::VirtualNode{node_id, record->id, project::kPrimaryLinkType, "wip"};
      // The rank is raised before use, giving "0|h00001:", "0|h00002:" and so on. The leading
      // zeros keep the order of the texts equal to that of the numbers up to 99999.
      bind.edges.push_back(
          project::BindEdge{project::kRootParentId, node_id, fmt::format("0|h{:05}:", ++rank)});
      bind.primary_asset_ids.push_back(record->id);
    }
  }
  auto aside = set_aside_damaged(root, file);
  if (!aside) return fail(std::move(aside.error()));
  if (auto written = write_file_inside(root, file, project::project_bind_to_pretty_json(bind));
      !written) {
    std::error_code ec;
    fs::rename(*aside, file, ec);
    return written;
  }
  return {};
}

Result<bool> renew_asset_record(const fs::path& root, const fs::path& file) {
  std::optional<project::AssetMetadata> rebuilt;
  if (auto id = assets::asset_id_from_file_name(file)) {
    const fs::path node = root / project::kNodesDir / path_from_utf8(*id + ".json");
    std::error_code ec;
    // Only a regular file will do: without one, or with a link in its place, nothing is rebuilt
    // and the record is just set aside.
    if (fs::is_regular_file(fs::symlink_status(node, ec))) {
      project::AssetMetadata record;
      record.id = *id;
      record.asset_type = "text";
      record.source = "relative";
      record.path = std::string(project::kNodesDir) + "/" + *id + ".json";
      // Without a title still readable, the chapter's first words name it.
      const std::vector<std::string> text = salvage_node_text(root, node);
      record.title = text.empty() ? *id : std::string(utf8_prefix(text.front(), kTitleChars));
      if (auto bytes = readable_bytes(root, file)) {
        bool titled = false;
        each_string_value(*bytes, [&](std::string_view key, std::string value) {
          if (titled) return;
          // The first title found is taken even if it is empty, unlike the name of a bind.
          if (key == "title") {
            record.title = sanitize_utf8(value);
            titled = true;
          }
        });
      }
      record.is_trashed = false;
      auto kind = assets::require_known_asset_type(record.asset_type);
      if (kind) record.kind = *kind;
      // The old times are not recovered. A bind rebuilt later sorts by created_at, so this chapter
      // comes after those with earlier times.
      record.created_at = record.updated_at = format_rfc3339_utc(std::chrono::system_clock::now());
      rebuilt = std::move(record);
    }
  }
  auto aside = set_aside_damaged(root, file);
  if (!aside) return fail(std::move(aside.error()));
  // The damaged record stays aside with nothing in its place, which is reported as success without
  // a rebuild.
  if (!rebuilt) return false;
  if (auto written =
          write_file_inside(root, file, project::asset_metadata_to_pretty_json(*rebuilt));
      !written) {
    std::error_code ec;
    fs::rename(*aside, file, ec);
    return fail(std::move(written.error()));
  }
  return true;
}

}  // namespace vp::storage
