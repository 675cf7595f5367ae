#include "commands/project/search.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/files.hpp"
#include "base/json_reader.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "shell/app/shell_texts.hpp"

namespace vp::commands {
namespace {

namespace fs = std::filesystem;

// Characters with no letter case, where lower-casing is the identity: the
// bulk of Japanese text, so such text is not handed to the case mapper.
bool caseless(char32_t cp) {
  return (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x3000 && cp <= 0x9FFF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF61 && cp <= 0xFF9F);
}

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

bool is_paragraph_type(const Json& object) {
  auto type = object.find("type");
  return type != object.end() && type->is_string() && (*type == "paragraph" || *type == "heading");
}

std::optional<std::string> id_of(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = value.find("id");
  if (id == value.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

void match_paragraph(const Json& node, std::optional<std::string> id, std::string_view q,
                     std::vector<SearchFragment>& out) {
  std::string text;
  collect_node_text(node, text);
  const bool found = lowering_keeps(text) ? text.find(q) != std::string::npos
                                          : lower_case_full(text).find(q) != std::string::npos;
  if (!found) return;
  for (SearchFragment& fragment : build_search_fragments(text, q)) {
    fragment.paragraph_id = id;
    out.push_back(std::move(fragment));
  }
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
    if (bytes.find("\\u") != std::string_view::npos) return true;
    // U+0130 lower-cases to "i" and a dot, U+212A (Kelvin) to "k".
    if (bytes.find("\xC4\xB0") != std::string_view::npos ||
        bytes.find("\xE2\x84\xAA") != std::string_view::npos) {
      return true;
    }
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

 private:
  std::vector<std::string> pieces_;
  bool usable_ = false;
};

template <class Fn>
void for_each_json_file(const fs::path& folder, Fn&& fn) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path& path = it->path();
    if (path.extension() != ".json") continue;
    fn(path);
  }
}

std::unordered_map<std::string, std::string> title_table(const fs::path& root) {
  std::unordered_map<std::string, std::string> titles;
  for_each_json_file(root / "AssetMetadata", [&](const fs::path& file) {
    auto text = read_file(file);
    if (!text || !is_valid_utf8(*text)) return;
    auto value = json::parse(*text);
    if (!value || !value->is_object()) return;
    auto id = value->find("id");
    auto title = value->find("title");
    if (id == value->end() || title == value->end() || !id->is_string() || !title->is_string()) {
      return;
    }
    titles[id->get<std::string>()] = title->get<std::string>();
  });
  return titles;
}

}  // namespace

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

void collect_node_text(const Json& value, std::string& out) {
  if (value.is_array()) {
    for (const Json& element : value) collect_node_text(element, out);
    return;
  }
  if (!value.is_object()) return;
  auto type = value.find("type");
  if (type != value.end() && type->is_string() && *type == "text") {
    auto data = value.find("data");
    const auto taken = data != value.end() ? data : value.find("text");
    if (taken != value.end() && taken->is_string()) out += taken->get_ref<const std::string&>();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it.key() != "data" && it.key() != "text") collect_node_text(it.value(), out);
    }
    return;
  }
  for (const auto& [key, member] : value.items()) collect_node_text(member, out);
}

void collect_paragraph_matches(const Json& value, std::string_view q,
                               std::vector<SearchFragment>& out) {
  if (value.is_array()) {
    for (const Json& element : value) collect_paragraph_matches(element, q, out);
    return;
  }
  if (!value.is_object()) return;
  auto attributes = value.find("attributes");
  auto node = value.find("node");
  if (attributes != value.end() && node != value.end() && node->is_object() &&
      is_paragraph_type(*node)) {
    match_paragraph(*node, id_of(*attributes), q, out);
    return;
  }
  if (is_paragraph_type(value)) {
    std::optional<std::string> id;
    if (auto attrs = value.find("attrs"); attrs != value.end()) {
      id = id_of(*attrs);
    } else if (attributes != value.end()) {
      id = id_of(*attributes);
    }
    match_paragraph(value, std::move(id), q, out);
    return;
  }
  for (const auto& [key, member] : value.items()) collect_paragraph_matches(member, q, out);
}

std::vector<SearchFragment> build_search_fragments(std::string_view text,
                                                   std::string_view lower_query) {
  std::vector<SearchFragment> out;
  const std::u32string q = code_points(lower_query);
  const std::u32string t = code_points(text);
  const std::size_t m = q.size();
  const std::size_t n = t.size();
  if (m == 0) return out;
  std::u32string c(n, U'\0');
  std::transform(t.begin(), t.end(), c.begin(), lower_first);
  for (std::size_t j = 0; j + m <= n;) {
    if (!std::equal(q.begin(), q.end(), c.begin() + static_cast<std::ptrdiff_t>(j))) {
      ++j;
      continue;
    }
    const std::size_t start = j < 20 ? 0 : j - 20;
    const std::size_t end = std::min(n, j + m + 25);
    std::string fragment;
    if (j > 20) fragment = "...";
    fragment += utf8_of(std::u32string_view(t).substr(start, end - start));
    if (j + m + 25 < n) fragment += "...";
    out.push_back(SearchFragment{std::move(fragment), std::nullopt});
    j += m;
  }
  return out;
}

std::vector<SearchResult> search_project_files(const fs::path& root, std::string_view query) {
  std::vector<SearchResult> results;
  if (is_blank_query(query)) return results;
  const std::string q = lower_case_full(query);
  const Prefilter prefilter(q);
  std::vector<fs::path> files;
  for_each_json_file(root / "nodes", [&](const fs::path& file) { files.push_back(file); });

  // Files are independent: a few threads read and walk them, and the results
  // keep the folder's order.
  std::vector<std::vector<SearchFragment>> found(files.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      auto text = read_file(files[i]);
      // The reader refuses text that is not UTF-8.
      if (!text || !prefilter.may_match(*text)) continue;
      auto value = json::parse(*text);
      if (!value || !value->is_object()) continue;
      auto content = value->find("content");
      if (content == value->end()) continue;
      collect_paragraph_matches(*content, q, found[i]);
    }
  };
  const std::size_t threads = std::min<std::size_t>(
      files.size() / 64 + 1, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }

  std::optional<std::unordered_map<std::string, std::string>> titles;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (found[i].empty()) continue;
    // Titles are read only once something matched.
    if (!titles) titles = title_table(root);
    SearchResult result;
    auto id = path_to_utf8_strict(files[i].stem());
    result.node_id = id ? std::move(*id) : std::string();
    auto title = titles->find(result.node_id);
    result.title = title != titles->end() ? title->second : shell::app::default_node_title();
    result.fragments = std::move(found[i]);
    results.push_back(std::move(result));
  }
  return results;
}

Json search_results_to_json(const std::vector<SearchResult>& results) {
  Json out = Json::array();
  for (const SearchResult& result : results) {
    Json fragments = Json::array();
    for (const SearchFragment& f : result.fragments) {
      Json fragment = Json::object();
      fragment["text"] = f.text;
      fragment["paragraph_id"] = f.paragraph_id ? Json(*f.paragraph_id) : Json(nullptr);
      fragments.push_back(std::move(fragment));
    }
    Json row = Json::object();
    row["node_id"] = result.node_id;
    row["title"] = result.title;
    row["fragments"] = std::move(fragments);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace vp::commands
