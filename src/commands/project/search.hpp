#pragma once
// Full-text search over a project folder: every node file's paragraphs and
// headings whose text holds the query, letter case ignored on both sides, with
// a short fragment around each occurrence. Reads the folder directly (node
// files on a few threads at once, results in the folder's order); keeps no
// index. Like loading a node, it reads nothing a link leads to outside the
// project folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace vp::commands {

struct SearchFragment {
  std::string text;
  std::optional<std::string> paragraph_id;
};

struct SearchResult {
  std::string node_id;
  std::string title;
  std::vector<SearchFragment> fragments;
};

// The Unicode default full lower-case mapping of the whole text (final sigma
// included).
std::string lower_case_full(std::string_view text);

// Never fails: folders, files and values that cannot be read are passed over.
std::vector<SearchResult> search_project_files(const std::filesystem::path& root,
                                               std::string_view query);

// Walks one value for paragraphs and headings whose text holds `lower_query`.
void collect_paragraph_matches(const Json& value, std::string_view lower_query,
                               std::vector<SearchFragment>& out);
// The same over the "content" of a node file's text, read without building a
// Json value; false (and nothing added) where the text is no JSON object or
// has no content.
bool collect_file_matches(std::string_view file_bytes, std::string_view lower_query,
                          std::vector<SearchFragment>& out);
// The text of the text nodes below `value`, in document order.
void collect_node_text(const Json& value, std::string& out);
// The fragments of one paragraph (20 characters before, 25 after each
// occurrence, "..." where cut), without paragraph ids.
std::vector<SearchFragment> build_search_fragments(std::string_view text,
                                                   std::string_view lower_query);

Json search_results_to_json(std::vector<SearchResult> results);

}  // namespace vp::commands
