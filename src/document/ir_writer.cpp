#include "document/ir_writer.hpp"

#include <string>
#include <utility>

#include "document/json_build.hpp"

namespace vp::document {
namespace {

using json = Json;
using build::put;

json new_object(std::size_t n) { return build::object(n); }
json new_array(std::size_t n) { return build::array(n); }

class Writer {
 public:
  // `depth` is the level of the value being built (1 for the outermost).
  Result<json> node(const KvzIrNode& n, std::size_t depth);
  Result<json> element(const KvzIrElement& e, std::size_t depth);

 private:
  static Status check(std::size_t depth) {
    if (depth > kMaxContentDepth) return fail(std::string(kDepthLimitText));
    return {};
  }

  Result<json> nodes(const NodeList& list, std::size_t depth);
  Result<json> elements(const ElementList& list, std::size_t depth);
  Result<json> fields(const KvzIrNode& n, std::size_t depth);
};

Result<json> Writer::nodes(const NodeList& list, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  json out = new_array(list.size());
  auto& items = out.get_ref<json::array_t&>();
  for (const KvzIrNode& item : list) {
    auto written = node(item, depth + 1);
    if (!written) return written;
    items.push_back(std::move(*written));
  }
  return out;
}

Result<json> Writer::elements(const ElementList& list, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  json out = new_array(list.size());
  auto& items = out.get_ref<json::array_t&>();
  for (const KvzIrElement& item : list) {
    auto written = element(item, depth + 1);
    if (!written) return written;
    items.push_back(std::move(*written));
  }
  return out;
}

Result<json> Writer::element(const KvzIrElement& e, std::size_t depth) {
  // The element, its attributes and their extra map: three levels.
  if (auto ok = check(depth + 2); !ok) return std::unexpected(ok.error());
  json extra = new_object(e.attributes.extra.size());
  for (const auto& [key, value] : e.attributes.extra) put(extra, key.c_str(), json(value));
  json attributes = new_object(2);
  put(attributes, "id", json(e.attributes.id.to_string()));
  put(attributes, "extra", std::move(extra));
  auto node_value = node(e.node, depth + 1);
  if (!node_value) return node_value;
  json out = new_object(2);
  put(out, "attributes", std::move(attributes));
  put(out, "node", std::move(*node_value));
  return out;
}

Result<json> Writer::node(const KvzIrNode& n, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  const KvzIrKind kind = n.kind();
  const PayloadForm form = ir_kind_payload_form(kind);
  json out = new_object(form == PayloadForm::None ? 1 : 2);
  put(out, "type", json(std::string(ir_kind_name(kind))));
  Result<json> data = json();
  switch (form) {
    case PayloadForm::None:
      return out;
    case PayloadForm::Elements:
      data = elements(n.elements(), depth + 1);
      break;
    case PayloadForm::Nodes:
      data = nodes(n.nodes(), depth + 1);
      break;
    case PayloadForm::Text:
      data = json(n.text_value());
      break;
    case PayloadForm::OneNode:
      data = node(n.inner(), depth + 1);
      break;
    case PayloadForm::Fields:
      data = fields(n, depth + 1);
      break;
  }
  if (!data) return data;
  put(out, "data", std::move(*data));
  return out;
}

// The payload records, fields in their declared order.
Result<json> Writer::fields(const KvzIrNode& n, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  const std::size_t inner = depth + 1;
  const auto& payload = n.payload();
  json out;
  auto one = [&](const char* key, const KvzIrNode& child) -> Status {
    auto written = node(child, inner);
    if (!written) return std::unexpected(written.error());
    put(out, key, std::move(*written));
    return {};
  };
  auto list_of_nodes = [&](const char* key, const NodeList& list) -> Status {
    auto written = nodes(list, inner);
    if (!written) return std::unexpected(written.error());
    put(out, key, std::move(*written));
    return {};
  };
  auto list_of_elements = [&](const char* key, const ElementList& list) -> Status {
    auto written = elements(list, inner);
    if (!written) return std::unexpected(written.error());
    put(out, key, std::move(*written));
    return {};
  };
  Status status;
  if (const auto* ruby = std::get_if<RubyData>(&payload)) {
    out = new_object(2);
    status = list_of_nodes("base", ruby->base);
    if (status) put(out, "text", json(ruby->text));
  } else if (const auto* color = std::get_if<ColorData>(&payload)) {
    out = new_object(2);
    put(out, "color", json(color->color));
    status = one("content", *color->content);
  } else if (const auto* heading = std::get_if<HeadingData>(&payload)) {
    out = new_object(2);
    put(out, "level", json(heading->level));
    status = list_of_nodes("content", heading->content);
  } else if (const auto* indentation = std::get_if<IndentationData>(&payload)) {
    out = new_object(2);
    put(out, "chars", json(indentation->chars));
    status = list_of_elements("content", indentation->content);
  } else if (const auto* alignment = std::get_if<AlignmentData>(&payload)) {
    out = new_object(2);
    put(out, "align", json(alignment->align));
    status = list_of_elements("content", alignment->content);
  } else if (const auto* image = std::get_if<ImageData>(&payload)) {
    out = new_object(2);
    put(out, "src", json(image->src));
    put(out, "alt", json(image->alt));
  } else if (const auto* video = std::get_if<VideoData>(&payload)) {
    out = new_object(2);
    put(out, "src", json(video->src));
    put(out, "provider", json(video->provider));
  } else if (const auto* block = std::get_if<BlockData>(&payload)) {
    out = new_object(2);
    put(out, "feature", json(std::string(feature_name(block->feature))));
    status = list_of_elements("children", block->children);
  } else if (const auto* style = std::get_if<StyleData>(&payload)) {
    out = new_object(2);
    put(out, "style", json(style->style));
    status = one("content", *style->content);
  } else if (const auto* size = std::get_if<FontSizeData>(&payload)) {
    out = new_object(2);
    put(out, "level", json(size->level));
    status = one("content", *size->content);
  } else if (const auto* family = std::get_if<FontFamilyData>(&payload)) {
    out = new_object(2);
    put(out, "family", json(family->family));
    status = one("content", *family->content);
  } else if (const auto* table = std::get_if<TableData>(&payload)) {
    out = new_object(1);
    status = list_of_elements("content", table->content);
  }
  if (!status) return std::unexpected(status.error());
  return out;
}

}  // namespace

Result<Json> ir_node_to_json_at(const KvzIrNode& node, std::size_t depth) {
  return Writer().node(node, depth);
}

Result<Json> ir_node_to_value_at(const KvzIrElement& element, std::size_t depth) {
  return Writer().element(element, depth);
}

Result<Json> ir_node_to_json(const KvzIrNode& node) { return ir_node_to_json_at(node, 1); }

Result<Json> ir_node_to_value(const KvzIrElement& element) {
  return ir_node_to_value_at(element, 1);
}

}  // namespace vp::document
