#pragma once
// The description model of the types that cross the command boundary. A type
// collection holds each named type once, keyed by its full path; descriptions
// refer to named types by path and never copy their definitions. A named type
// is registered the first time a description refers to it, so a record that
// refers to itself (a tree node's children) ends its registration normally.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::commands::types {

// The root module of the program's own types; each full path begins with it.
inline constexpr std::string_view kRootModule = "vp";

// `json` is any JSON value, handed on unchanged (settings files, documents).
enum class Primitive { text, i32, i64, u32, f64, boolean, json };

struct TypeDesc {
  enum class Kind { primitive, nullable, reference, unit };
  Kind kind = Kind::unit;
  Primitive primitive = Primitive::text;
  std::string path;  // reference: the full path of the named type
  std::vector<TypeDesc>
      bindings;  // reference: the generic parameters, bound; nullable: the inner one

  static TypeDesc prim(Primitive p) { return {Kind::primitive, p, {}, {}}; }
  static TypeDesc nullable(TypeDesc inner) { return {Kind::nullable, {}, {}, {std::move(inner)}}; }
  static TypeDesc unit() { return {}; }
  friend bool operator==(const TypeDesc&, const TypeDesc&) = default;
};

struct FieldDesc {
  std::string name;  // also the JSON key
  TypeDesc type;
  std::string doc;
  // The key may be left out: the core omits it when the value is not set.
  bool optional = false;
  friend bool operator==(const FieldDesc&, const FieldDesc&) = default;
};

struct VariantDesc {
  std::string name;
  std::string doc;
  std::vector<TypeDesc> fields;      // unnamed; empty for a unit variant
  std::vector<std::string> aliases;  // further texts accepted when reading
  friend bool operator==(const VariantDesc&, const VariantDesc&) = default;
};

// How an enumeration's values are written.
enum class EnumForm {
  name,       // the variant name as a string
  lowercase,  // the variant name in lower case
  tagged,     // {tag: variant name, content: the one field}
};

struct Definition {
  enum class Kind { primitive, list, map, record, enumeration };
  Kind kind = Kind::record;
  Primitive primitive = Primitive::text;  // primitive
  std::vector<TypeDesc> items;            // list: element; map: key, value
  std::vector<FieldDesc> fields;          // record
  std::vector<VariantDesc> variants;      // enumeration
  EnumForm form = EnumForm::name;
  std::map<std::string, std::string> attributes;  // container attributes
  friend bool operator==(const Definition&, const Definition&) = default;
};

struct NamedType {
  std::string name;
  std::string doc;
  std::string module_path;  // segments joined by "::"
  std::vector<std::string> generics;
  Definition definition;
  friend bool operator==(const NamedType&, const NamedType&) = default;
};

class TypeCollection;
// Builds one named type; it may ask the collection for further references.
using Registration = std::function<NamedType(TypeCollection&)>;

class TypeCollection {
 public:
  // A reference to the type at `path`: registered now, by `registration`,
  // when the path is not yet entered (also while its own registration runs,
  // the path counts as entered).
  TypeDesc reference(const std::string& path, const Registration& registration,
                     std::vector<TypeDesc> bindings = {});

  // The built-in text, list, map and result types.
  TypeDesc text();
  TypeDesc list(TypeDesc element);
  TypeDesc map(TypeDesc key, TypeDesc value);
  TypeDesc result(TypeDesc value, TypeDesc error);

  // Registrations in the order they were entered; the key includes bindings
  // for generic built-ins.
  const std::vector<std::pair<std::string, NamedType>>& entries() const noexcept {
    return entries_;
  }
  const NamedType* find(const std::string& key) const;

  // The key under which a reference's type is entered.
  static std::string key_of(const TypeDesc& reference);

 private:
  std::vector<std::pair<std::string, NamedType>> entries_;
  std::map<std::string, std::size_t> index_;
};

}  // namespace vp::commands::types
