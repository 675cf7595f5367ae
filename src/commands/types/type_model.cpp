/*
 * Stores named types once per key and hands out lightweight references to them. The built-in
 * constructors all go through reference(), which computes a key from path and bindings, enters it
 * if new, and runs the registration to fill the entry. The vector keeps the order of entry, while
 * the index maps each key to its position there; both must grow together.
 */
#include "commands/types/type_model.hpp"

namespace vp::commands::types {

// Bindings become part of the key recursively, so a list of text is
// "builtin::Vec<builtin::String>" and a list of i32 is "builtin::Vec<prim1>", two separate
// entries.
std::string TypeCollection::key_of(const TypeDesc& reference) {
  std::string key = reference.path;
  if (!reference.bindings.empty()) {
    key += "<";
    for (std::size_t i = 0; i < reference.bindings.size(); ++i) {
      const TypeDesc& b = reference.bindings[i];
      if (i > 0) key += ",";
      switch (b.kind) {
        case TypeDesc::Kind::reference:
          key += key_of(b);
          break;
        case TypeDesc::Kind::primitive:
          key += "prim" + std::to_string(static_cast<int>(b.primitive));
          break;
        case TypeDesc::Kind::nullable:
          key += "nullable<" + key_of(b.bindings[0]) + ">";
          break;
        case TypeDesc::Kind::unit:
          key += "()";
          break;
      }
    }
    key += ">";
  }
  return key;
}

TypeDesc TypeCollection::reference(const std::string& path, const Registration& registration,
                                   std::vector<TypeDesc> bindings) {
  TypeDesc ref{TypeDesc::Kind::reference, {}, path, std::move(bindings)};
  const std::string key = key_of(ref);
  // For a key already entered the new registration is never run; the first definition stays.
  if (index_.contains(key)) return ref;
  const std::size_t at = entries_.size();
  // The key and an empty placeholder go in before the registration runs. A record that refers to
  // itself then finds its key and returns above instead of recursing without end.
  index_.emplace(key, at);
  entries_.emplace_back(key, NamedType{});
  NamedType built = registration(*this);  // may append further entries
  // Written by position, since nested registrations may have grown the vector and moved its
  // elements.
  entries_[at].second = std::move(built);
  return ref;
}

// The pointer leads into the vector, so a later reference() that enters a new type can invalidate
// it. An unknown key gives null.
const NamedType* TypeCollection::find(const std::string& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

TypeDesc TypeCollection::text() {
  return reference("builtin::String", [](TypeCollection&) {
    NamedType t{.name = "String", .module_path = "builtin"};
    t.definition.kind = Definition::Kind::primitive;
    t.definition.primitive = Primitive::text;
    return t;
  });
}

TypeDesc TypeCollection::list(TypeDesc element) {
  return reference("builtin::Vec",
                   [element](TypeCollection&) {
                     NamedType t{.name = "Vec", .module_path = "builtin", .generics = {"T"}};
                     t.definition.kind = Definition::Kind::list;
                     t.definition.items = {element};
                     return t;
                   },
                   {element});
}

// Key first, value second, in both bindings and items; readers pick them by position.
TypeDesc TypeCollection::map(TypeDesc key, TypeDesc value) {
  return reference("builtin::Map",
                   [key, value](TypeCollection&) {
                     NamedType t{.name = "Map", .module_path = "builtin", .generics = {"K", "V"}};
                     t.definition.kind = Definition::Kind::map;
                     t.definition.items = {key, value};
                     return t;
                   },
                   {key, value});
}

// Modelled as a record with two fields, but the TypeScript renderer recognizes this path and
// writes only the value type, binding 0.
TypeDesc TypeCollection::result(TypeDesc value, TypeDesc error) {
  return reference(
      "builtin::Result",
      [value, error](TypeCollection&) {
        NamedType t{.name = "Result", .module_path = "builtin", .generics = {"T", "E"}};
        t.definition.kind = Definition::Kind::record;
        t.definition.fields = {{"ok", value, ""}, {"err", error, ""}};
        return t;
      },
      {value, error});
}

}  // namespace vp::commands::types
