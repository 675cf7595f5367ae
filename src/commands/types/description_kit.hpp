/*
 * Turns short declarations into the model's type, field and variant descriptions. `record` and
 * `enumeration` hand a callback to the collection and return the reference it gives back; the
 * callback builds the definition and may reference further types through the collection it
 * receives. The remaining helpers make the parts such a callback returns.
 */
#pragma once
// The small builders the description files share: a record or enumeration
// registered under the root module, a field, and the primitives by name.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/types/type_model.hpp"

namespace vp::commands::types::kit {

using Fields = std::vector<FieldDesc>;
using Build = std::function<Fields(TypeCollection&)>;

// The module may itself be nested, as in `interchange::export`. Since this path identifies the
// type, changing either part makes it a different type to the collection.
inline std::string path_of(std::string_view module, std::string_view name) {
  return std::string(kRootModule) + "::" + std::string(module) + "::" + std::string(name);
}

inline TypeDesc record(TypeCollection& c, std::string_view module, std::string_view name,
                       std::string doc, Build fields) {
  return c.reference(path_of(module, name), [=](TypeCollection& inner) {
    NamedType t{.name = std::string(name),
                .doc = doc,
                .module_path = std::string(kRootModule) + "::" + std::string(module)};
    t.definition.kind = Definition::Kind::record;
    t.definition.fields = fields(inner);
    return t;
  });
}

// Variant names stay as they are given, and the attributes tell how JSON differs from them. Forms
// other than the two below get no attributes.
inline TypeDesc enumeration(TypeCollection& c, std::string_view module, std::string_view name,
                            std::string doc, EnumForm form,
                            std::function<std::vector<VariantDesc>(TypeCollection&)> variants) {
  return c.reference(path_of(module, name), [=](TypeCollection& inner) {
    NamedType t{.name = std::string(name),
                .doc = doc,
                .module_path = std::string(kRootModule) + "::" + std::string(module)};
    t.definition.kind = Definition::Kind::enumeration;
    t.definition.variants = variants(inner);
    t.definition.form = form;
    if (form == EnumForm::lowercase) {
      t.definition.attributes = {{"rename_all_deserialize", "lowercase"},
                                 {"rename_all_serialize", "lowercase"}};
    } else if (form == EnumForm::tagged) {
      // These keys give `{"fsm":"ProjectIo","state":"Loading"}`. A tagged enumeration with other
      // keys cannot use this helper and has to set its own attributes.
      t.definition.attributes = {{"content", "state"}, {"tag", "fsm"}};
    }
    return t;
  });
}

// Variants without a payload: the last two members stay empty.
inline std::vector<VariantDesc> units(
    std::initializer_list<std::pair<const char*, const char*>> names) {
  std::vector<VariantDesc> out;
  for (const auto& [n, doc] : names) out.push_back({n, doc, {}, {}});
  return out;
}

inline FieldDesc f(std::string name, TypeDesc type, std::string doc = {}) {
  return {std::move(name), std::move(type), std::move(doc)};
}
// A field whose key the core leaves out when it has no value.
inline FieldDesc omitted_when_none(std::string name, TypeDesc type) {
  // The type is not wrapped in a nullable: that would mean a key present with null, whereas
  // `optional` means the key may be absent.
  FieldDesc out{std::move(name), std::move(type), {}};
  out.optional = true;
  return out;
}

inline TypeDesc i32() { return TypeDesc::prim(Primitive::i32); }
inline TypeDesc i64() { return TypeDesc::prim(Primitive::i64); }
inline TypeDesc u32() { return TypeDesc::prim(Primitive::u32); }
inline TypeDesc f64() { return TypeDesc::prim(Primitive::f64); }
inline TypeDesc boolean() { return TypeDesc::prim(Primitive::boolean); }
inline TypeDesc any_json() { return TypeDesc::prim(Primitive::json); }

}  // namespace vp::commands::types::kit
