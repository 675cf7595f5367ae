#pragma once
// Full-text search over a project folder: every node file's paragraphs and
// headings whose text holds the query, letter case ignored on both sides, with
// a short fragment around each occurrence. Reads the folder directly (node
// files on a few threads at once, results in the folder's order); keeps no
// index. Like loading a node, it reads nothing a link leads to outside the
// project folder.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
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
// Characters with no letter case, which lower-casing leaves as they are and
// no other character lowers to: the bulk of Japanese text, so such text is
// searched as it is, without the case mapper.
bool has_no_case(char32_t cp);

// Never fails: folders, files and values that cannot be read are passed over.
std::vector<SearchResult> search_project_files(const std::filesystem::path& root,
                                               std::string_view query);

// A node that holds the query, and how many fragments its full result has.
struct SearchNodeCount {
  std::string node_id;
  std::size_t count = 0;
};

// A search told in brief: every node that holds the query with its count, in
// the order search_project_files gives them, and the full results of those
// among `detailed` (node ids) alone, in the same order. A big project's
// common word is then answered without the fragments of thousands of nodes
// nobody looks at, and without reading their titles.
struct SearchSummary {
  std::vector<SearchNodeCount> nodes;
  std::vector<SearchResult> results;
};
struct SummaryRequest {
  std::vector<std::string> detailed;
  // Nodes whose counts the caller has from their own files already (the
  // rows on screen, asked by name at the same time): their files are not
  // read again, and the summary leaves them out.
  std::vector<std::string> counted;
  // Looked at between files: a summary stopped before its end is nothing,
  // never the counts of the files it got to.
  std::stop_token stop;
};
std::optional<SearchSummary> summarize_project_search(const std::filesystem::path& root,
                                                      std::string_view query,
                                                      const SummaryRequest& request);

// The full results of the nodes `node_ids` alone, reading only their files
// (named as a search names them, inside the project as the search reads
// it), in the order asked; a node that does not hold the query, an id
// given twice or one that names no node file in the folder is left out.
std::vector<SearchResult> search_project_nodes(const std::filesystem::path& root,
                                               std::string_view query,
                                               const std::vector<std::string>& node_ids);

// Walks one value for paragraphs and headings whose text holds `lower_query`.
void collect_paragraph_matches(const Json& value, std::string_view lower_query,
                               std::vector<SearchFragment>& out);
// The same over the "content" of a node file's text, read without building a
// Json value; false (and nothing added) where the text is no JSON object or
// has no content.
bool collect_file_matches(std::string_view file_bytes, std::string_view lower_query,
                          std::vector<SearchFragment>& out);
// How many fragments collect_file_matches would add, without making them;
// nothing where it would give false.
std::optional<std::size_t> count_file_matches(std::string_view file_bytes,
                                              std::string_view lower_query);
// count_file_matches's answer (a file it refuses counting none) told in one
// pass over the bytes that builds no document: what the binder's summary asks
// of every node not on screen, where reading each file into values cost it
// most of its time. Nothing where the file is written in a shape this pass
// leaves to count_file_matches: a member before an object's "type" that
// decides how the object is read, a repeated key, a key with escapes, an
// object of very many members. `paragraph` is storage kept from file to file.
std::optional<std::size_t> quick_count_file_matches(std::string_view file_bytes,
                                                    std::string_view lower_query,
                                                    std::string& paragraph);
// The text of the text nodes below `value`, in document order.
void collect_node_text(const Json& value, std::string& out);
// The fragments of one paragraph (20 characters before, 25 after each
// occurrence, "..." where cut), without paragraph ids.
std::vector<SearchFragment> build_search_fragments(std::string_view text,
                                                   std::string_view lower_query);
// How many fragments build_search_fragments gives of a paragraph that holds
// the query (0 for one that does not).
std::size_t count_search_fragments(std::string_view text, std::string_view lower_query);

Json search_results_to_json(std::vector<SearchResult> results);
// {"nodes": [{"node_id", "count"}...], "results": [SearchResult...]}
Json search_summary_to_json(SearchSummary summary);

}  // namespace vp::commands
