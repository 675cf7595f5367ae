#include "document/ir_writer.hpp"

#include <concepts>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "document/ir_kind_fields.hpp"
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

  // One field's value, by the type of its member; `depth` is its level.
  Result<json> value(const NodeList& list, std::size_t depth) { return nodes(list, depth); }
  Result<json> value(const ElementList& list, std::size_t depth) { return elements(list, depth); }
  Result<json> value(const Owned<KvzIrNode>& child, std::size_t depth) {
    return node(*child, depth);
  }
  static Result<json> value(const std::string& text, std::size_t) { return json(text); }
  static Result<json> value(Feature feature, std::size_t) {
    return json(std::string(feature_name(feature)));
  }
  template <std::integral I>
  static Result<json> value(I number, std::size_t) {
    return json(number);
  }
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
  return with_kind_fields(n.kind(), Result<json>(json()), [&]<class Decl>(Decl) -> Result<json> {
    const auto* data = std::get_if<RecordOf<Decl>>(&n.payload());
    if (data == nullptr) return json();
    json out = new_object(std::tuple_size_v<decltype(Decl::fields)>);
    Status status;
    for_each_field<Decl>([&](const auto& f) {
      auto written = value(data->*f.member, depth + 1);
      if (!written) {
        status = std::unexpected(std::move(written.error()));
        return false;
      }
      put(out, f.name, std::move(*written));
      return true;
    });
    if (!status) return std::unexpected(std::move(status.error()));
    return out;
  });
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
