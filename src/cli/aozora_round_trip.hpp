#pragma once
// An Aozora text through the program and back: parsed into a document,
// written out as Aozora text again, and parsed once more. The two documents
// must be the same node by node (their ids aside): what the first reading
// built, the export kept.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "document/ir_node.hpp"

namespace vp::cli {

// Where two documents first differ (a path of node kinds and positions, with
// the two values there), or nothing when they are the same. Element ids are
// not compared: every reading makes new ones.
std::optional<std::string> document_difference(const document::KvzIrNode& a,
                                               const document::KvzIrNode& b);

struct AozoraRoundTrip {
  std::string exported;  // the Aozora text written from the first reading
  // Nothing when the second reading gives the same document.
  std::optional<std::string> difference;
  // The line feeds of `exported` (ascending offsets) the book had alone
  // among CR LF line ends.
  std::vector<std::size_t> bare_line_feeds;
};

// Fails when either reading refuses the text. `bare_line_feeds` as for
// parse_aozora_document.
Result<AozoraRoundTrip> aozora_round_trip(std::string_view text,
                                          std::span<const std::size_t> bare_line_feeds = {});

}  // namespace vp::cli
