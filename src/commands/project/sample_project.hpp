#pragma once
// The sample project: a short story in nine chapters, a how-to note with an
// embedded video and two assets at web addresses, written into a freshly
// created project through the broker, one request at a time.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "storage/broker/broker_state.hpp"

namespace vp::commands {

struct SampleChapter {
  std::string title;
  std::vector<std::string> paragraphs;
};

// Chapters open at a line beginning with one of the nine chapter prefixes;
// lines are trimmed of white space (the ideographic space included), and
// empty lines, the title line and the closing mark are skipped.
std::vector<SampleChapter> parse_sample_story(std::string_view text);

struct SampleSettings {
  std::string video_url = "https://virako.example/pennwick/sample/video.mp4";
  std::function<std::string()> new_id;  // element ids
  std::function<std::string()> now;     // record times, RFC 3339
};

// The sample's fixed ids: lower-case UUIDs, so the integrity scan recognises
// them wherever they are mentioned.
std::string sample_chapter_node_id(int chapter);
std::string sample_chapter_asset_id(int chapter);
inline constexpr std::string_view kSampleImageNodeId = "0195e3a0-5a4d-7000-8000-000000000101";
inline constexpr std::string_view kSampleHowtoNodeId = "0195e3a0-5a4d-7000-8000-000000000102";
inline constexpr std::string_view kSampleImageAssetId = "0195e3a0-5a4d-7000-8000-000000000201";
inline constexpr std::string_view kSampleHowtoAssetId = "0195e3a0-5a4d-7000-8000-000000000202";
inline constexpr std::string_view kSampleVideoAssetId = "0195e3a0-5a4d-7000-8000-000000000203";

// Fills the open project's first bind other than the trash bind, with the
// story given (the built-in one normally).
Status run_sample_project_simulation(const storage::BrokerState& broker,
                                     const SampleSettings& settings, std::string_view story);

}  // namespace vp::commands
