/*
 * Turns a document tree into a JSON value by recursive descent, passing the nesting level down as
 * a plain argument. Nodes, lists, elements and payload records call one another, each adding one
 * level for every array or object it opens, and check that level against the content limit before
 * building anything there. The first refusal travels back through every caller as an error, so a
 * half-built value is dropped and never returned. The functions at the end are the entry points;
 * the ones without a depth start at level 1.
 */
#include "document/ir_writer.hpp"

#include <concepts>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "document/ir_kind_fields.hpp"
#include "document/json_build.hpp"

namespace vp::document {
namespace {

using build::put;

Json new_object(std::size_t n) { return build::object(n); }
Json new_array(std::size_t n) { return build::array(n); }

// Holds no data: the level lives only in the arguments, so siblings start from the same depth and
// one failed call leaves nothing behind for the next.
class Writer {
 public:
  // `depth` is the level of the value being built (1 for the outermost).
  Result<Json> node(const KvzIrNode& n, std::size_t depth);
  Result<Json> element(const KvzIrElement& e, std::size_t depth);

 private:
  static Status check(std::size_t depth) {
    // The limit itself is still allowed: level 126 passes and 127 is refused.
    if (depth > kMaxContentDepth) return fail(std::string(kDepthLimitText));
    return {};
  }

  Result<Json> nodes(std::span<const KvzIrNode> list, std::size_t depth);
  Result<Json> elements(const ElementList& list, std::size_t depth);
  Result<Json> fields(const KvzIrNode& n, std::size_t depth);

  // One field's value, by the type of its member; `depth` is its level.
  Result<Json> value(const NodeList& list, std::size_t depth) { return nodes(list, depth); }
  Result<Json> value(const RubyBase& base, std::size_t depth) {
    // The list is written inside the callback, so the span is not needed once with_nodes returns.
    return base.with_nodes([&](std::span<const KvzIrNode> list) { return nodes(list, depth); });
  }
  Result<Json> value(const ElementList& list, std::size_t depth) { return elements(list, depth); }
  Result<Json> value(const Owned<KvzIrNode>& child, std::size_t depth) {
    return node(*child, depth);
  }
  // Strings, features and numbers open no array or object, so these overloads ignore the depth and
  // can't fail.
  static Result<Json> value(const std::string& text, std::size_t) { return Json(text); }
  static Result<Json> value(Feature feature, std::size_t) {
    return Json(std::string(feature_name(feature)));
  }
  template <std::integral I>
  static Result<Json> value(I number, std::size_t) {
    return Json(number);
  }
};

// The array takes a level even when empty: a paragraph at level 126 with no children is refused,
// because its list would sit at 127.
Result<Json> Writer::nodes(std::span<const KvzIrNode> list, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  Json out = new_array(list.size());
  auto& items = out.get_ref<Json::array_t&>();
  for (const KvzIrNode& item : list) {
    auto written = node(item, depth + 1);
    if (!written) return written;
    items.push_back(std::move(*written));
  }
  return out;
}

Result<Json> Writer::elements(const ElementList& list, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  Json out = new_array(list.size());
  auto& items = out.get_ref<Json::array_t&>();
  for (const KvzIrElement& item : list) {
    auto written = element(item, depth + 1);
    if (!written) return written;
    items.push_back(std::move(*written));
  }
  return out;
}

// Checks two levels ahead because the extra map counts even when it is empty: an element at 124
// fits, with its map at 126, while one at 125 is refused. The node is written at depth + 1, beside
// the attributes, and does its own check.
Result<Json> Writer::element(const KvzIrElement& e, std::size_t depth) {
  // The element, its attributes and their extra map: three levels.
  if (auto ok = check(depth + 2); !ok) return std::unexpected(ok.error());
  Json extra = new_object(e.attributes.extra.size());
  for (const auto& [key, value] : e.attributes.extra) put(extra, key.c_str(), Json(value));
  Json attributes = new_object(2);
  put(attributes, "id", Json(e.attributes.id.to_string()));
  put(attributes, "extra", std::move(extra));
  auto node_value = node(e.node, depth + 1);
  if (!node_value) return node_value;
  Json out = new_object(2);
  put(out, "attributes", std::move(attributes));
  put(out, "node", std::move(*node_value));
  return out;
}

Result<Json> Writer::node(const KvzIrNode& n, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  const KvzIrKind kind = n.kind();
  const PayloadForm form = ir_kind_payload_form(kind);
  // Kinds without a payload get "type" alone; they return from the switch before "data" is added.
  Json out = new_object(form == PayloadForm::None ? 1 : 2);
  put(out, "type", Json(std::string(ir_kind_name(kind))));
  Result<Json> data = Json();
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
      data = Json(n.text_value());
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
Result<Json> Writer::fields(const KvzIrNode& n, std::size_t depth) {
  if (auto ok = check(depth); !ok) return std::unexpected(ok.error());
  // The generic lambda is instantiated per kind, with Decl naming the record type and its field
  // list, so each member picks its value() overload at compile time.
  return with_kind_fields(n.kind(), Result<Json>(Json()), [&]<class Decl>(Decl) -> Result<Json> {
    const auto* data = std::get_if<RecordOf<Decl>>(&n.payload());
    if (data == nullptr) return Json();
    Json out = new_object(std::tuple_size_v<decltype(Decl::fields)>);
    // The field callback can return only a bool, so an error is parked here and read again after
    // the walk, before the partly filled object could be returned.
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

// A larger starting depth leaves less room: from 3, a text fits under at most 123 nested bolds,
// since 3 + 123 = 126.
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
