#include "commands/project/search.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/cpu_count.hpp"
#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "commands/project/flat_json.hpp"
#include "lifecycle/shell_texts.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;

bool caseless(char32_t cp) { return has_no_case(cp); }

char32_t lower_first(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  if (caseless(cp)) return cp;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8(text, pos);
    out.push_back(c.code_point);
    pos += c.length;
  }
  return out;
}

std::string utf8_of(std::u32string_view cps) {
  std::string out;
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

// Whether lower-casing leaves the text as it is (no capital ASCII letters,
// no cased characters), so it can be searched without a lowered copy.
bool lowering_keeps(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (b >= 'A' && b <= 'Z') return false;
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8(text, pos);
    if (!caseless(c.code_point)) return false;
    pos += c.length;
  }
  return true;
}

bool is_blank_query(std::string_view query) {
  for (std::size_t pos = 0; pos < query.size();) {
    const Utf8Char c = decode_utf8(query, pos);
    if (!u_isUWhiteSpace(static_cast<UChar32>(c.code_point))) return false;
    pos += c.length;
  }
  return true;
}

// The search reads a document either as a tree (Json) or as a flat array
// (FlatJson); both are walked by the same steps through these two views.
class TreeView {
 public:
  explicit TreeView(const Json& value) : v_(&value) {}
  bool is_array() const { return v_->is_array(); }
  bool is_object() const { return v_->is_object(); }
  bool is_string() const { return v_->is_string(); }
  std::string_view str() const { return v_->get_ref<const std::string&>(); }
  std::optional<TreeView> find(const char* key) const {
    auto it = v_->find(key);
    if (it == v_->end()) return std::nullopt;
    return TreeView(*it);
  }
  template <class Fn>
  void elements(Fn&& fn) const {
    for (const Json& element : *v_) fn(TreeView(element));
  }
  template <class Fn>
  void members(Fn&& fn) const {
    for (auto it = v_->begin(); it != v_->end(); ++it)
      fn(std::string_view(it.key()), TreeView(*it));
  }

 private:
  const Json* v_;
};

class FlatView {
 public:
  FlatView(const FlatJson& doc, const FlatJson::Value& value) : doc_(&doc), v_(&value) {}
  bool is_array() const { return v_->kind == FlatJson::Kind::array; }
  bool is_object() const { return v_->kind == FlatJson::Kind::object; }
  bool is_string() const { return v_->kind == FlatJson::Kind::string; }
  std::string_view str() const { return v_->text; }
  std::optional<FlatView> find(const char* key) const {
    const FlatJson::Value* member = doc_->find(*v_, key);
    if (!member) return std::nullopt;
    return FlatView(*doc_, *member);
  }
  template <class Fn>
  void elements(Fn&& fn) const {
    for (std::uint32_t i = v_->first; i != FlatJson::kNone; i = doc_->at(i).next) {
      fn(FlatView(*doc_, doc_->at(i)));
    }
  }
  template <class Fn>
  void members(Fn&& fn) const {
    for (std::uint32_t i = v_->first; i != FlatJson::kNone; i = doc_->at(i).next) {
      fn(doc_->at(i).key, FlatView(*doc_, doc_->at(i)));
    }
  }

 private:
  const FlatJson* doc_;
  const FlatJson::Value* v_;
};

template <class V>
void node_text(const V& value, std::string& out) {
  if (value.is_array()) {
    value.elements([&](const V& element) { node_text(element, out); });
    return;
  }
  if (!value.is_object()) return;
  auto type = value.find("type");
  if (type && type->is_string() && type->str() == "text") {
    auto taken = value.find("data");
    if (!taken) taken = value.find("text");
    if (taken && taken->is_string()) out += taken->str();
    value.members([&](std::string_view key, const V& member) {
      if (key != "data" && key != "text") node_text(member, out);
    });
    return;
  }
  value.members([&](std::string_view, const V& member) { node_text(member, out); });
}

template <class V>
bool is_paragraph_type(const V& object) {
  auto type = object.find("type");
  return type && type->is_string() && (type->str() == "paragraph" || type->str() == "heading");
}

template <class V>
std::optional<std::string> id_of(const V& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = value.find("id");
  if (!id || !id->is_string()) return std::nullopt;
  return std::string(id->str());
}

// The lowered query, and the paragraph text gathered last (kept for its
// storage).
struct Matcher {
  explicit Matcher(std::string_view lower_query) : q(lower_query), searcher(q.begin(), q.end()) {}
  Matcher(const Matcher&) = delete;  // the searcher holds views of `q`
  Matcher& operator=(const Matcher&) = delete;
  bool holds(std::string_view text) const {
    return std::search(text.begin(), text.end(), searcher) != text.end();
  }
  std::string q;
  std::boyer_moore_horspool_searcher<std::string::const_iterator> searcher;
  std::string text;
};

// What a walk keeps of the paragraphs that hold the query: their fragments,
// or (without a list to fill) only how many there are.
struct Found {
  std::vector<SearchFragment>* fragments = nullptr;
  std::size_t count = 0;
};

// `id` gives the paragraph's id; asked only for a paragraph whose fragments
// are kept.
template <class V, class Id>
void match_paragraph(const V& node, Id&& id, Matcher& m, Found& out) {
  m.text.clear();
  node_text(node, m.text);
  if (!out.fragments) {
    out.count += count_search_fragments(m.text, m.q);
    return;
  }
  const bool found = lowering_keeps(m.text) ? m.holds(m.text) : m.holds(lower_case_full(m.text));
  if (!found) return;
  std::vector<SearchFragment> fragments = build_search_fragments(m.text, m.q);
  if (fragments.empty()) return;
  const std::optional<std::string> paragraph_id = id();
  out.count += fragments.size();
  for (SearchFragment& fragment : fragments) {
    fragment.paragraph_id = paragraph_id;
    out.fragments->push_back(std::move(fragment));
  }
}

template <class V>
void paragraph_matches(const V& value, Matcher& m, Found& out) {
  if (value.is_array()) {
    value.elements([&](const V& element) { paragraph_matches(element, m, out); });
    return;
  }
  if (!value.is_object()) return;
  auto attributes = value.find("attributes");
  auto node = value.find("node");
  if (attributes && node && node->is_object() && is_paragraph_type(*node)) {
    match_paragraph(
        *node, [&] { return id_of(*attributes); }, m, out);
    return;
  }
  if (is_paragraph_type(value)) {
    match_paragraph(
        value,
        [&]() -> std::optional<std::string> {
          if (auto attrs = value.find("attrs")) return id_of(*attrs);
          if (attributes) return id_of(*attributes);
          return std::nullopt;
        },
        m, out);
    return;
  }
  value.members([&](std::string_view, const V& member) { paragraph_matches(member, m, out); });
}

// What a file must hold before it is worth parsing: every character of the
// query, ASCII letters in either case. A paragraph's text may be split over
// several text nodes, so the query itself need not stand in the file whole.
// Only used where that is sound: the query's other characters have no case,
// and the file holds no escapes and none of the few characters whose lower
// case is an ASCII letter.
class Prefilter {
 public:
  explicit Prefilter(std::string_view lower_query) {
    for (std::size_t pos = 0; pos < lower_query.size();) {
      const Utf8Char c = decode_utf8(lower_query, pos);
      if (c.code_point >= 0x80 && !caseless(c.code_point)) return;
      std::string piece(lower_query.substr(pos, c.length));
      if (std::find(pieces_.begin(), pieces_.end(), piece) == pieces_.end()) {
        pieces_.push_back(std::move(piece));
      }
      pos += c.length;
    }
    usable_ = !pieces_.empty();
  }

  bool may_match(std::string_view bytes) const {
    if (!usable_) return true;
    // Most files of a common word hold every piece, and then no pass over
    // the whole file for escapes is needed to let them through.
    if (holds_every_piece(bytes)) return true;
    if (bytes.find("\\u") != std::string_view::npos) return true;
    // U+0130 lower-cases to "i" and a dot, U+212A (Kelvin) to "k".
    return bytes.find("\xC4\xB0") != std::string_view::npos ||
           bytes.find("\xE2\x84\xAA") != std::string_view::npos;
  }

 private:
  bool holds_every_piece(std::string_view bytes) const {
    for (const std::string& piece : pieces_) {
      const char c = piece[0];
      if (piece.size() == 1 && c >= 'a' && c <= 'z') {
        const char upper = static_cast<char>(c - 32);
        if (bytes.find(c) == std::string_view::npos &&
            bytes.find(upper) == std::string_view::npos) {
          return false;
        }
      } else if (bytes.find(piece) == std::string_view::npos) {
        return false;
      }
    }
    return true;
  }

  std::vector<std::string> pieces_;
  bool usable_ = false;
};

// A file the search may read: where it is listed, and where it really is.
struct ListedFile {
  fs::path listed;
  fs::path real;
};

// The "*.json" files of `folder` that lie inside the project as its loading
// sees it: the folder, and any file that is a link, must really be inside
// `real_root` (the project folder with its links followed). The rest is
// passed over, as loading refuses it.
std::vector<ListedFile> contained_json_files(const fs::path& real_root, const fs::path& folder) {
  std::vector<ListedFile> files;
  std::error_code ec;
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec || !is_within(real_root, real_folder)) return files;
  fs::directory_iterator it(real_folder, ec);
  if (ec) return files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (path.extension() != ".json") continue;
    if (!it->is_symlink(ec)) {
      files.push_back({folder / path.filename(), path});
      continue;
    }
    fs::path real = fs::canonical(path, ec);
    if (ec || !is_within(real_root, real)) continue;
    files.push_back({folder / path.filename(), std::move(real)});
  }
  return files;
}

// Runs `work(i, state)` for every i below `count` on a few threads, each with
// a State of its own: one for every `per_thread` items, as many as there are
// cores, at most eight (reading files, more wait on the disk rather than
// work). A record is a few hundred bytes, a node file often a chapter's
// worth: the few a search reads for the rows on screen are worth a thread
// for every few of them.
constexpr std::size_t kRecordsPerThread = 64;
constexpr std::size_t kNodeFilesPerThread = 4;

template <class State, class Fn>
void parallel_for(std::size_t count, std::size_t per_thread, Fn&& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    State state;
    for (std::size_t i = next++; i < count; i = next++) work(i, state);
  };
  const std::size_t threads =
      std::min<std::size_t>(count / per_thread + 1, std::clamp(usable_cores(), 1u, 8u));
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
  run();
}

// A record's id and title, where the file is one.
std::optional<std::pair<std::string, std::string>> read_title(const fs::path& file, FlatJson& doc) {
  auto text = read_file_no_follow(file);
  if (!text || !doc.read(*text) || doc.root().kind != FlatJson::Kind::object) return std::nullopt;
  const FlatJson::Value* id = doc.find(doc.root(), "id");
  const FlatJson::Value* title = doc.find(doc.root(), "title");
  if (!id || !title || id->kind != FlatJson::Kind::string ||
      title->kind != FlatJson::Kind::string) {
    return std::nullopt;
  }
  return std::pair(std::string(id->text), std::string(title->text));
}

std::unordered_map<std::string, std::string> title_table(const fs::path& real_root) {
  const std::vector<ListedFile> files =
      contained_json_files(real_root, real_root / "AssetMetadata");
  // Read in parallel, entered in the folder's order: of two records with
  // one id, the later one's title counts.
  std::vector<std::optional<std::pair<std::string, std::string>>> found(files.size());
  parallel_for<FlatJson>(files.size(), kRecordsPerThread, [&](std::size_t i, FlatJson& doc) {
    found[i] = read_title(files[i].real, doc);
  });
  std::unordered_map<std::string, std::string> titles;
  for (auto& entry : found) {
    if (entry) titles[std::move(entry->first)] = std::move(entry->second);
  }
  return titles;
}

// The titles of the nodes `ids`. A node's record is the file named after it,
// which is read first; only where that is missing, holds another id or no
// title are all the records read for one that holds the id.
std::vector<std::string> node_titles(const fs::path& real_root,
                                     const std::vector<std::string>& ids) {
  std::vector<std::string> titles(ids.size(), lifecycle::default_node_title());
  std::error_code ec;
  const fs::path folder = fs::canonical(real_root / "AssetMetadata", ec);
  if (ec || !is_within(real_root, folder)) return titles;
  std::vector<char> named(ids.size(), 0);
  parallel_for<FlatJson>(ids.size(), kRecordsPerThread, [&](std::size_t i, FlatJson& doc) {
    auto record = read_title(folder / path_from_utf8(ids[i] + ".json"), doc);
    if (record && record->first == ids[i]) {
      titles[i] = std::move(record->second);
      named[i] = 1;
    }
  });
  std::optional<std::unordered_map<std::string, std::string>> table;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (named[i]) continue;
    if (!table) table = title_table(real_root);
    if (auto it = table->find(ids[i]); it != table->end()) titles[i] = it->second;
  }
  return titles;
}

// What one thread keeps from file to file.
struct FileScan {
  FlatJson doc;
  std::optional<Matcher> matcher;
  std::string paragraph;  // the quick count's
};

bool scan_file(std::string_view bytes, FileScan& scan, Found& out) {
  FlatJson& doc = scan.doc;
  if (!doc.read(bytes) || doc.root().kind != FlatJson::Kind::object) return false;
  const FlatJson::Value* content = doc.find(doc.root(), "content");
  if (!content) return false;
  paragraph_matches(FlatView(doc, *content), *scan.matcher, out);
  return true;
}

// What one node file holds of the query: its fragments when asked for,
// else only how many.
struct NodeFound {
  std::vector<SearchFragment> fragments;
  std::size_t count = 0;
};

// Reads and walks `files` on a few threads; the fragments of file i are
// kept where `keep(i)`. A file that cannot be read counts nothing.
template <class Keep>
std::vector<NodeFound> scan_node_files(const std::vector<ListedFile>& files, const std::string& q,
                                       Keep&& keep, const std::stop_token& stop = {}) {
  const Prefilter prefilter(q);
  std::vector<NodeFound> found(files.size());
  parallel_for<FileScan>(files.size(), kNodeFilesPerThread, [&](std::size_t i, FileScan& scan) {
    if (stop.stop_requested()) return;
    // The real path holds no link, unless one was put there since: such a
    // link is refused rather than followed.
    auto text = read_file_no_follow(files[i].real);
    if (!text || !prefilter.may_match(*text)) return;
    const bool kept = keep(i);
    if (!kept) {
      if (auto count = quick_count_file_matches(*text, q, scan.paragraph)) {
        found[i].count = *count;
        return;
      }
    }
    if (!scan.matcher) scan.matcher.emplace(q);
    Found out{kept ? &found[i].fragments : nullptr, 0};
    scan_file(*text, scan, out);
    found[i].count = out.count;
  });
  return found;
}

std::string node_id_of(const ListedFile& file) {
  auto id = path_to_utf8_strict(file.listed.stem());
  return id ? std::move(*id) : std::string();
}

// The results with their titles, read only for them.
std::vector<SearchResult> titled(const fs::path& real_root, std::vector<SearchResult> results) {
  if (results.empty()) return results;
  std::vector<std::string> ids;
  ids.reserve(results.size());
  for (const SearchResult& result : results) ids.push_back(result.node_id);
  std::vector<std::string> titles = node_titles(real_root, ids);
  for (std::size_t i = 0; i < results.size(); ++i) results[i].title = std::move(titles[i]);
  return results;
}

// The node file of `id` where the listing of the nodes folder would show it:
// a plain name, inside the project as contained_json_files sees it.
std::optional<ListedFile> contained_node_file(const fs::path& real_root, std::string_view id) {
  if (id.empty() || id == "." || id == ".." ||
      id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path folder = real_root / "nodes";
  const fs::path real_folder = fs::canonical(folder, ec);
  if (ec || !is_within(real_root, real_folder)) return std::nullopt;
  const fs::path name = path_from_utf8(std::string(id) + ".json");
  const fs::path path = real_folder / name;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return std::nullopt;
  if (!fs::is_symlink(status)) return ListedFile{folder / name, path};
  fs::path real = fs::canonical(path, ec);
  if (ec || !is_within(real_root, real)) return std::nullopt;
  return ListedFile{folder / name, std::move(real)};
}

}  // namespace

bool has_no_case(char32_t cp) {
  // Punctuation, kana and kanji; arrows, shapes and box drawing; the
  // full-width signs and digits Japanese text writes (not the full-width
  // letters, nor the Latin, Greek or enclosed letters, which have case).
  return (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x2190 && cp <= 0x245F) ||
         (cp >= 0x2500 && cp <= 0x2BFF) || (cp >= 0x2E80 && cp <= 0x9FFF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF01 && cp <= 0xFF20) || (cp >= 0xFF3B && cp <= 0xFF40) ||
         (cp >= 0xFF5B && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

std::string lower_case_full(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      out.push_back((b >= 'A' && b <= 'Z') ? char(b + 32) : char(b));
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8(text, pos);
    if (!caseless(c.code_point)) {
      // Context matters here (final sigma): map the whole text.
      std::string mapped;
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
          .toLower(icu::Locale::getRoot())
          .toUTF8String(mapped);
      return mapped;
    }
    out.append(text.substr(pos, c.length));
    pos += c.length;
  }
  return out;
}

void collect_node_text(const Json& value, std::string& out) { node_text(TreeView(value), out); }

void collect_paragraph_matches(const Json& value, std::string_view lower_query,
                               std::vector<SearchFragment>& out) {
  Matcher matcher(lower_query);
  Found found{&out, 0};
  paragraph_matches(TreeView(value), matcher, found);
}

bool collect_file_matches(std::string_view file_bytes, std::string_view lower_query,
                          std::vector<SearchFragment>& out) {
  FileScan scan;
  scan.matcher.emplace(lower_query);
  Found found{&out, 0};
  return scan_file(file_bytes, scan, found);
}

std::optional<std::size_t> count_file_matches(std::string_view file_bytes,
                                              std::string_view lower_query) {
  FileScan scan;
  scan.matcher.emplace(lower_query);
  Found found;
  if (!scan_file(file_bytes, scan, found)) return std::nullopt;
  return found.count;
}

namespace {

// Calls `at(j, m, t)` for each occurrence of the query in the text, by code
// point: j where it starts, m its length, t the text's code points.
template <class At>
void each_occurrence(std::string_view text, std::string_view lower_query, At&& at) {
  const std::u32string q = code_points(lower_query);
  const std::u32string t = code_points(text);
  const std::size_t m = q.size();
  const std::size_t n = t.size();
  if (m == 0) return;
  std::u32string c(n, U'\0');
  std::transform(t.begin(), t.end(), c.begin(), lower_first);
  for (std::size_t j = 0; j + m <= n;) {
    if (!std::equal(q.begin(), q.end(), c.begin() + static_cast<std::ptrdiff_t>(j))) {
      ++j;
      continue;
    }
    at(j, m, std::u32string_view(t));
    j += m;
  }
}

}  // namespace

std::vector<SearchFragment> build_search_fragments(std::string_view text,
                                                   std::string_view lower_query) {
  std::vector<SearchFragment> out;
  each_occurrence(text, lower_query, [&](std::size_t j, std::size_t m, std::u32string_view t) {
    const std::size_t n = t.size();
    const std::size_t start = j < 20 ? 0 : j - 20;
    const std::size_t end = std::min(n, j + m + 25);
    std::string fragment;
    if (j > 20) fragment = "...";
    fragment += utf8_of(t.substr(start, end - start));
    if (j + m + 25 < n) fragment += "...";
    out.push_back(SearchFragment{std::move(fragment), std::nullopt});
  });
  return out;
}

std::size_t count_search_fragments(std::string_view text, std::string_view lower_query) {
  if (lower_query.empty()) return 0;
  if (lowering_keeps(text)) {
    // The text is its own lower case: the occurrences are those of the
    // query's bytes, which in valid UTF-8 start on characters.
    std::size_t count = 0;
    for (std::size_t at = text.find(lower_query); at != std::string_view::npos;
         at = text.find(lower_query, at + lower_query.size())) {
      ++count;
    }
    return count;
  }
  // Only a paragraph that holds the query in its full lower case has fragments.
  if (lower_case_full(text).find(lower_query) == std::string::npos) return 0;
  std::size_t count = 0;
  each_occurrence(text, lower_query,
                  [&](std::size_t, std::size_t, std::u32string_view) { ++count; });
  return count;
}

namespace {

// The lowered query and the project folder with its links followed; nothing
// for a blank query or a folder that is not there.
struct Search {
  std::string q;
  fs::path real_root;
};

std::optional<Search> start_search(const fs::path& root, std::string_view query) {
  if (is_blank_query(query)) return std::nullopt;
  std::error_code ec;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  return Search{lower_case_full(query), std::move(real_root)};
}

// The files that gave fragments, as results in the files' order, titled.
std::vector<SearchResult> results_of(const fs::path& real_root,
                                     const std::vector<ListedFile>& files,
                                     std::vector<NodeFound>& found) {
  std::vector<SearchResult> results;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (found[i].fragments.empty()) continue;
    results.push_back(SearchResult{node_id_of(files[i]), {}, std::move(found[i].fragments)});
  }
  // Titles are read only for what matched.
  return titled(real_root, std::move(results));
}

}  // namespace

std::vector<SearchResult> search_project_files(const fs::path& root, std::string_view query) {
  const std::optional<Search> search = start_search(root, query);
  if (!search) return {};
  const std::vector<ListedFile> files =
      contained_json_files(search->real_root, search->real_root / "nodes");
  // Files are independent: a few threads read and walk them, and the results
  // keep the folder's order.
  std::vector<NodeFound> found =
      scan_node_files(files, search->q, [](std::size_t) { return true; });
  return results_of(search->real_root, files, found);
}

std::optional<SearchSummary> summarize_project_search(const fs::path& root, std::string_view query,
                                                      const SummaryRequest& request) {
  SearchSummary summary;
  const std::optional<Search> search = start_search(root, query);
  if (!search) return summary;
  const std::unordered_set<std::string> counted(request.counted.begin(), request.counted.end());
  std::vector<ListedFile> files;
  std::vector<std::string> ids;
  for (ListedFile& file : contained_json_files(search->real_root, search->real_root / "nodes")) {
    std::string id = node_id_of(file);
    if (counted.contains(id)) continue;
    files.push_back(std::move(file));
    ids.push_back(std::move(id));
  }
  const std::unordered_set<std::string> wanted(request.detailed.begin(), request.detailed.end());
  std::vector<NodeFound> found = scan_node_files(
      files, search->q, [&](std::size_t i) { return wanted.contains(ids[i]); }, request.stop);
  // A file passed over for the stop counted nothing: the counts are not all there.
  if (request.stop.stop_requested()) return std::nullopt;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (found[i].count > 0) summary.nodes.push_back(SearchNodeCount{ids[i], found[i].count});
  }
  summary.results = results_of(search->real_root, files, found);
  return summary;
}

std::vector<SearchResult> search_project_nodes(const fs::path& root, std::string_view query,
                                               const std::vector<std::string>& node_ids) {
  const std::optional<Search> search = start_search(root, query);
  if (!search) return {};
  std::vector<ListedFile> files;
  std::unordered_set<std::string> seen;
  for (const std::string& id : node_ids) {
    if (!seen.insert(id).second) continue;
    if (auto file = contained_node_file(search->real_root, id)) files.push_back(std::move(*file));
  }
  std::vector<NodeFound> found =
      scan_node_files(files, search->q, [](std::size_t) { return true; });
  return results_of(search->real_root, files, found);
}

Json search_summary_to_json(SearchSummary summary) {
  Json nodes = Json::array();
  auto& rows = nodes.get_ref<Json::array_t&>();
  rows.reserve(summary.nodes.size());
  for (SearchNodeCount& node : summary.nodes) {
    Json& row = rows.emplace_back(Json::value_t::object);
    auto& members = row.get_ref<Json::object_t&>();
    members.emplace_back("node_id", std::move(node.node_id));
    members.emplace_back("count", node.count);
  }
  Json out(Json::value_t::object);
  auto& members = out.get_ref<Json::object_t&>();
  members.emplace_back("nodes", std::move(nodes));
  members.emplace_back("results", search_results_to_json(std::move(summary.results)));
  return out;
}

Json search_results_to_json(std::vector<SearchResult> results) {
  // Built by moving the texts in and each object's members appended in
  // place: a common word's reply holds tens of thousands of fragments.
  auto object = [](std::size_t members) {
    Json value(Json::value_t::object);
    value.get_ref<Json::object_t&>().reserve(members);
    return value;
  };
  Json out = Json::array();
  auto& rows = out.get_ref<Json::array_t&>();
  rows.reserve(results.size());
  for (SearchResult& result : results) {
    Json fragments = Json::array();
    auto& list = fragments.get_ref<Json::array_t&>();
    list.reserve(result.fragments.size());
    for (SearchFragment& f : result.fragments) {
      Json& fragment = list.emplace_back(object(2));
      auto& members = fragment.get_ref<Json::object_t&>();
      members.emplace_back("text", std::move(f.text));
      members.emplace_back("paragraph_id",
                           f.paragraph_id ? Json(std::move(*f.paragraph_id)) : Json(nullptr));
    }
    Json& row = rows.emplace_back(object(3));
    auto& members = row.get_ref<Json::object_t&>();
    members.emplace_back("node_id", std::move(result.node_id));
    members.emplace_back("title", std::move(result.title));
    members.emplace_back("fragments", std::move(fragments));
  }
  return out;
}

}  // namespace vp::commands
