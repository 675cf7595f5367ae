/*
 * Creates a project, fills it with a built-in story and makes it the active project. The command
 * handler asks the broker for the project, then run_sample_project_simulation parses the story
 * into chapters and sends the bind, the asset records, the cover's bytes and the node documents,
 * in that order, stopping at the first failure. Chapter numbers tie the parts together: the same
 * number gives a chapter's node id, asset id and rank. Only after the fill and the folder lock
 * succeed is the path stored in ActiveProjectPath; a failure in either closes the project again.
 */
#include "commands/project/sample_project.hpp"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"
#include "base/utf8.hpp"
#include "commands/project/project_internal.hpp"
#include "commands/project/sample_story.hpp"
#include "lifecycle/shared_states.hpp"
#include "project/project_bind.hpp"
#include "project/project_lock_manager.hpp"
#include "storage/reply_records.hpp"

namespace vp::commands {
namespace {

using BR = storage::BrokerRequest;

// Compared with the start of a trimmed line, so the chapter's name may follow. A tenth chapter
// would match none of these and its heading would become a paragraph of the ninth.
constexpr std::string_view kChapterPrefixes[] = {"第一章", "第二章", "第三章", "第四章", "第五章",
                                                 "第六章", "第七章", "第八章", "第九章"};

// Each entry becomes one paragraph. Adjacent literals join, so only the commas separate entries:
// there are three here, and a lost comma would merge two without an error.
constexpr std::string_view kHowtoParagraphs[] = {
    "本文には動画を挿し込むことができます。たとえばアニメーション映画の脚本を練るときに、絵コンテを"
    "描きながらその横でシナリオを書き進められます。",
    "動画や画像は、プロジェクトの中からも、手元のファイルやウェブからも挿し込めます。",
    "・書き出す範囲を決められます。この「使い方」ノードは除外に設定してあるので、EPUBやWordに書き出"
    "すときには本文に入りません。",
};

// Writes by length, because a string_view need not end in a null, and flushes so that progress
// shows at once even where stdout is buffered.
void say(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Trims whole characters from both ends, by Unicode's white space rather than ASCII's, since the
// story indents with the ideographic space. Text of nothing but white space comes back empty.
std::string_view trim_unicode(std::string_view text) {
  auto is_space_at = [&](std::size_t pos) {
    const Utf8Char c = decode_utf8(text, pos);
    return std::pair(u_isUWhiteSpace(static_cast<UChar32>(c.code_point)) != 0, c.length);
  };
  while (!text.empty()) {
    auto [space, length] = is_space_at(0);
    if (!space) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Step back to the start of the last character.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The ideographic space is the bytes E3 80 80: the step back passes both 80 bytes, stops at
    // E3, and three bytes are cut. At least one byte goes each time, so the loop ends.
    auto [space, length] = is_space_at(start);
    if (!space) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

// Wraps a node as an entry of a document's list. The search's paragraph_matches looks for this
// pair of keys, "attributes" beside "node", and takes the paragraph's id from the attributes;
// renaming either would lose the id in search results.
Json element(std::string id, Json node) {
  Json attributes = Json::object();
  attributes["id"] = std::move(id);
  attributes["extra"] = Json::object();
  Json out = Json::object();
  out["attributes"] = std::move(attributes);
  out["node"] = std::move(node);
  return out;
}

// The text sits one level down, in a "text" leaf under "data", which is where the search's
// node_text reads it.
Json paragraph(std::string_view text) {
  Json leaf = Json::object();
  leaf["type"] = "text";
  leaf["data"] = std::string(text);
  Json node = Json::object();
  node["type"] = "paragraph";
  node["data"] = Json::array({std::move(leaf)});
  return node;
}

// The elements must be an array, even for a chapter without paragraphs: they become the root's
// "data" as they are.
Json document(Json elements) {
  Json root = Json::object();
  root["type"] = "root";
  root["data"] = std::move(elements);
  return root;
}

// The sample's cover, a 320 x 240 PNG kept in the program: the sample shows
// its pictures from its own folder, with no network and no outside file.
constexpr std::uint8_t kSampleCoverPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0xf0, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfe, 0x4f, 0x2a,
    0x3c, 0x00, 0x00, 0x02, 0x2d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0xed, 0xd8, 0xa1, 0x0d, 0x00,
    0x21, 0x14, 0x44, 0x41, 0x3a, 0x41, 0x53, 0x01, 0x82, 0xee, 0xe8, 0x95, 0x9c, 0x38, 0x8f, 0xa6,
    0x00, 0x14, 0xe2, 0x12, 0xfe, 0x65, 0x92, 0xa9, 0x60, 0x93, 0x67, 0x36, 0xe5, 0x52, 0x81, 0xa0,
    0x92, 0x09, 0x40, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x83, 0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x04,
    0x0c, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30, 0x20, 0x60, 0x10,
    0x30, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x41, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x83, 0x80, 0x01,
    0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30, 0x08, 0x18,
    0x10, 0x30, 0x20, 0x60, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x41, 0xc0, 0x80, 0x80,
    0x01, 0x01, 0x83, 0x80, 0xad, 0x00, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c, 0x08, 0x18,
    0x10, 0x30, 0x20, 0x60, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80,
    0x01, 0x01, 0x83, 0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x02, 0x06, 0x04, 0x0c, 0x08,
    0x18, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30, 0x20, 0x60, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x80,
    0x80, 0x41, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x83, 0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c,
    0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30, 0x20, 0x60, 0x10, 0x30,
    0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x41, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x83, 0x80, 0x01, 0x01,
    0x03, 0x02, 0x06, 0x04, 0x0c, 0xbf, 0x0e, 0xb8, 0xf5, 0x09, 0x04, 0x25, 0x60, 0x10, 0x30, 0x20,
    0x60, 0x40, 0xc0, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x83, 0x80, 0x01, 0x01, 0x03,
    0x02, 0x06, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30,
    0x20, 0x60, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x01, 0x01,
    0x83, 0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04,
    0x0c, 0x08, 0x18, 0x10, 0x30, 0x20, 0x60, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x20, 0x60, 0x2b,
    0x80, 0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0xec, 0x01, 0xe7,
    0x52, 0x81, 0xa0, 0x04, 0x0c, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c, 0xdc, 0x1f, 0xf0,
    0x78, 0x5e, 0x20, 0x28, 0x01, 0x83, 0x80, 0x01, 0x01, 0x03, 0x67, 0x01, 0xbb, 0x01, 0xc0, 0x0b,
    0x0d, 0x08, 0x18, 0x10, 0x30, 0x08, 0x18, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x20, 0x60, 0x40,
    0xc0, 0x80, 0x80, 0x41, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x01, 0x03, 0x02, 0x06,
    0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30, 0x08, 0x18, 0x10, 0x30, 0x20, 0x60,
    0x40, 0xc0, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x83, 0x80, 0x01, 0x01, 0x03, 0x02,
    0x06, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30, 0x08,
    0xd8, 0x0a, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x41, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x03, 0x02,
    0x06, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x10, 0x30, 0x08,
    0x18, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x20, 0x60, 0x40, 0xc0, 0x80, 0x80, 0x41, 0xc0, 0x80,
    0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x18, 0x04, 0x0c,
    0x08, 0x18, 0x10, 0x30, 0x08, 0x18, 0x10, 0x30, 0x20, 0x60, 0x40, 0xc0, 0x20, 0x60, 0x40, 0xc0,
    0x80, 0x80, 0x41, 0xc0, 0x80, 0x80, 0x01, 0x01, 0x03, 0x02, 0x06, 0x01, 0x03, 0x02, 0x06, 0x3e,
    0xb1, 0x00, 0x66, 0x7b, 0x29, 0x99, 0x1e, 0x8a, 0x86, 0x49, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};
// Relative to the project folder. It goes into the cover's asset record, and the test expects the
// picture's file at this place.
constexpr std::string_view kSampleCoverPath = "resources/cover.png";

// One asset before it is turned into its record. What path means depends on source: a place inside
// the project for "relative", a full address for "web".
struct AssetRow {
  std::string id, type, kind, source, path, title;
  Json meta;  // null when the record has none
};

std::string record_text(const AssetRow& row, const SampleSettings& settings) {
  Json record = Json::object();
  record["id"] = row.id;
  record["asset_type"] = row.type;
  record["kind"] = row.kind;
  record["source"] = row.source;
  record["path"] = row.path;
  record["title"] = row.title;
  record["is_trashed"] = false;
  record["created_at"] = settings.now();
  record["updated_at"] = settings.now();
  // A row without meta gets no "meta" key at all, rather than a null one.
  if (!row.meta.is_null()) record["meta"] = row.meta;
  return json::to_pretty(record);
}

// Six padded digits make text order equal number order: chapter 1 gives "0|030000:", after the
// 010000 and 020000 of the image and the how-to, and chapter 8 gives "0|100000:", which still
// sorts after chapter 7's "0|090000:".
std::string chapter_rank(int chapter) { return fmt::format("0|{:06}:", 20000 + 10000 * chapter); }

}  // namespace

// The last group of a UUID has twelve digits: nine zeros stand here and the sum must supply three.
// Chapters 1 to 9 end in 111 to 119, clear of the fixed 101 and 102.
std::string sample_chapter_node_id(int chapter) {
  return fmt::format("0195e3a0-5a4d-7000-8000-000000000{}", 110 + chapter);
}
// Ends in 211 to 219 for chapters 1 to 9, clear of the fixed asset ids 201 to 203. The chapter's
// node document is saved under this id, not under its node id.
std::string sample_chapter_asset_id(int chapter) {
  return fmt::format("0195e3a0-5a4d-7000-8000-000000000{}", 210 + chapter);
}

// Holds the current chapter in `open` and moves it to the result when the next heading, or the end
// of the text, closes it. Lines before the first heading belong to no chapter and are dropped, so
// a text without headings gives an empty list.
std::vector<SampleChapter> parse_sample_story(std::string_view text) {
  std::vector<SampleChapter> chapters;
  std::optional<SampleChapter> open;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline. Then all the rest is consumed; npos + 1 would wrap to 0,
    // remove nothing and loop for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_unicode(line);
    // Whole-line comparisons that work only after the trim, as the closing mark is indented. A
    // paragraph that merely contains these words is kept.
    if (line.empty() || line == "了" || line == "終点行き") continue;
    bool heading = false;
    for (std::string_view prefix : kChapterPrefixes) heading = heading || line.starts_with(prefix);
    if (heading) {
      if (open) chapters.push_back(std::move(*open));
      open = SampleChapter{std::string(line), {}};
    } else if (open) {
      open->paragraphs.emplace_back(line);
    }
  }
  if (open) chapters.push_back(std::move(*open));
  return chapters;
}

// Needs a project open in the broker and both callbacks of the settings set, as calling an empty
// std::function throws. Nothing is rolled back on failure: requests that succeeded before it stay
// done, and the caller decides what becomes of the project.
Status run_sample_project_simulation(const storage::BrokerState& broker,
                                     const SampleSettings& settings, std::string_view story) {
  say("[Simulator] run_sample_project_simulation: Starting simulation sequence...");
  const std::vector<SampleChapter> chapters = parse_sample_story(story);
  auto ids = broker.call(BR::ListBinds{});
  if (!ids) return fail(std::move(ids.error()));
  std::string listed;
  for (const std::string& id : *ids) listed += (listed.empty() ? "\"" : ", \"") + id + "\"";
  say(fmt::format("[Simulator] Found existing binds in project: [{}]", listed));
  std::string main_id;
  for (const std::string& id : *ids) {
    if (id != project::kTrashBindId) {
      main_id = id;
      break;
    }
  }
  // Checked before the first save, so a project without a usable bind is left as it was.
  if (main_id.empty()) return fail("No main bind found in project structure");
  say(fmt::format("[Simulator] Targeting main bind ID: {}", main_id));

  struct NodeRow {
    std::string node_id, asset_id, state, rank;
  };
  // The rows that come before the chapters. The video has no row: it is an asset only, shown
  // inside the how-to, so nine chapters make 11 nodes but 12 assets.
  std::vector<NodeRow> nodes = {
      {std::string(kSampleImageNodeId), std::string(kSampleImageAssetId), "wip", "0|010000:"},
      {std::string(kSampleHowtoNodeId), std::string(kSampleHowtoAssetId), "exclude", "0|020000:"}};
  for (int n = 1; n <= static_cast<int>(chapters.size()); ++n) {
    nodes.push_back(
        {sample_chapter_node_id(n), sample_chapter_asset_id(n), "wip", chapter_rank(n)});
  }
  Json bind = Json::object();
  bind["id"] = main_id;
  bind["name"] = "Main Bind";
  Json bind_nodes = Json::object();
  Json edges = Json::array();
  // Each row is entered twice, as a node under its id and as an edge that hangs it from the root
  // with its rank. The two must name the same node id, and the result is a flat list with no
  // nesting.
  for (const NodeRow& row : nodes) {
    Json node = Json::object();
    node["id"] = row.node_id;
    node["asset_id"] = row.asset_id;
    node["link_type"] = project::kPrimaryLinkType;
    node["export_state"] = row.state;
    bind_nodes[row.node_id] = std::move(node);
    Json edge = Json::object();
    edge["parent"] = project::kRootParentId;
    edge["child"] = row.node_id;
    edge["rank"] = row.rank;
    edges.push_back(std::move(edge));
  }
  bind["nodes"] = std::move(bind_nodes);
  bind["edges"] = std::move(edges);
  bind["primary_asset_ids"] = Json::array();
  if (auto saved = broker.call(
          BR::SaveBind{.bind_id = main_id, .content = json::to_pretty(bind), .reply = {}});
      !saved) {
    return fail(std::move(saved.error()));
  }
  say("[Simulator] Successfully updated main bind data.");

  // For a text asset the path must name the file its document is saved to, so it is built from the
  // same asset id that SaveNode gets below.
  std::vector<AssetRow> assets = {
      {std::string(kSampleImageAssetId), "image", "blob", "relative", std::string(kSampleCoverPath),
       "表紙", Json{{"width", 320}, {"height", 240}, {"format", "png"}}},
      {std::string(kSampleVideoAssetId), "video", "blob", "web", settings.video_url, "サンプル動画",
       Json{{"format", "mp4"}}},
      {std::string(kSampleHowtoAssetId), "text", "composite", "relative",
       fmt::format("nodes/{}.json", kSampleHowtoAssetId), "使い方", Json()}};
  for (int n = 1; n <= static_cast<int>(chapters.size()); ++n) {
    const std::string id = sample_chapter_asset_id(n);
    // Chapters count from 1 and the vector from 0, hence n - 1 here and in the loop that writes
    // the paragraphs.
    assets.push_back({id, "text", "composite", "relative", "nodes/" + id + ".json",
                      chapters[static_cast<std::size_t>(n - 1)].title, Json()});
  }
  for (const AssetRow& row : assets) {
    if (auto saved = broker.call(
            BR::SaveAssets{.asset_id = row.id, .record = record_text(row, settings), .reply = {}});
        !saved) {
      return fail(std::move(saved.error()));
    }
  }
  // The request carries the id and the bytes but no path; the path stands in the cover's record,
  // which the loop above has already saved.
  if (auto saved = broker.call(BR::SaveAssetData{
          .asset_id = std::string(kSampleImageAssetId),
          .data = storage::Bytes(std::begin(kSampleCoverPng), std::end(kSampleCoverPng)),
          .reply = {}});
      !saved) {
    return fail(std::move(saved.error()));
  }
  say("[Simulator] Successfully registered sample asset metadata.");

  Json video = Json::object();
  video["type"] = "video";
  // The source is the video's asset id, not its address. The address is held in one place, the
  // asset record.
  video["data"] = Json{{"src", std::string(kSampleVideoAssetId)}, {"provider", "local"}};
  // The video comes first and the three paragraphs follow, four elements in all, each with an id
  // of its own.
  Json howto = Json::array({element(settings.new_id(), std::move(video))});
  for (std::string_view text : kHowtoParagraphs)
    howto.push_back(element(settings.new_id(), paragraph(text)));
  if (auto saved = broker.call(BR::SaveNode{.name = std::string(kSampleHowtoAssetId),
                                            .content = document(std::move(howto)),
                                            .reply = {}});
      !saved) {
    return fail(std::move(saved.error()));
  }
  for (int n = 1; n <= static_cast<int>(chapters.size()); ++n) {
    Json elements = Json::array();
    for (const std::string& text : chapters[static_cast<std::size_t>(n - 1)].paragraphs) {
      elements.push_back(element(settings.new_id(), paragraph(text)));
    }
    if (auto saved = broker.call(BR::SaveNode{.name = sample_chapter_asset_id(n),
                                              .content = document(std::move(elements)),
                                              .reply = {}});
        !saved) {
      return fail(std::move(saved.error()));
    }
  }
  say("[Simulator] Successfully wrote sample node AST contents.");
  say("[Simulator] run_sample_project_simulation: Finished successfully.");
  return {};
}

namespace project_cmds {
namespace {

// Answers with the metadata CreateProject returned. A path that already holds a project is refused
// at that first request, before any sample data is sent.
Result<Json> create_sample_project(const CommandArgs& args, CommandContext& c,
                                   const SharedServices& services) {
  auto path = args.get<std::string>("path");
  if (!path) return fail(std::move(path.error()));
  auto metadata =
      broker(c).call(BR::CreateProject{.path = *path, .name = "Sample Project", .reply = {}});
  if (!metadata) return fail(std::move(metadata.error()));
  SampleSettings settings;
  // The callbacks capture their own copy of services, so they do not depend on the parameter's
  // lifetime.
  settings.new_id = [services] { return services->new_id(); };
  settings.now = [services] { return services->now_text(); };
  auto& active = c.state<lifecycle::ActiveProjectPath>();
  if (auto filled = run_sample_project_simulation(broker(c), settings, sample_story_text());
      !filled) {
    // The broker has the half-filled project open; close it so that it and
    // ActiveProjectPath agree that no project is open.
    (void)broker(c).call(BR::CloseProject{});
    if (auto guard = active.path->lock()) **guard = std::nullopt;
    return fail("Failed to populate sample data: " + filled.error());
  }
  // The page takes no lock for the sample; its writes need one all the same.
  if (auto locks = c.shared_state<project::ProjectLockManager>()) {
    if (auto locked = locks->lock_project_folder(*path); !locked) {
      (void)broker(c).call(BR::CloseProject{});
      if (auto guard = active.path->lock()) **guard = std::nullopt;
      return fail(std::move(locked.error()));
    }
  }
  // The path is moved from only here, since the lock step above still reads it.
  if (auto guard = active.path->lock()) {
    **guard = std::move(*path);
  } else {
    return fail(std::move(guard.error()));
  }
  return json::to_json(*metadata);
}

}  // namespace

// The handler captures services by value because it runs long after this call has returned.
Status add_sample_commands(Dispatcher& dispatcher, const SharedServices& services) {
  return dispatcher.add("cmd_create_sampleproject",
                        [services](const CommandArgs& a, CommandContext& c) {
                          return create_sample_project(a, c, services);
                        });
}

}  // namespace project_cmds
}  // namespace vp::commands
