#include "commands/types/typescript.hpp"

#include <cctype>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "commands/dispatcher/command_table.hpp"
#include "commands/types/family_types.hpp"
#include "logging/error_code.hpp"

namespace vp::commands::types {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string ts_string(std::string_view s) { return fmt::format("\"{}\"", s); }

std::string primitive(Primitive p) {
  switch (p) {
    case Primitive::text:
      return "string";
    case Primitive::boolean:
      return "boolean";
    case Primitive::json:
      return "JsonValue";
    case Primitive::i32:
    case Primitive::i64:
    case Primitive::u32:
    case Primitive::f64:
      break;
  }
  return "number";
}

void doc_comment(std::string& out, const std::string& doc, std::string_view indent) {
  if (doc.empty()) return;
  out += fmt::format("{}/**\n", indent);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = doc.find('\n', start);
    out += fmt::format("{} *{}\n", indent, doc.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out += fmt::format("{} */\n", indent);
}

using NamedArguments = std::map<std::string, TypeDesc, std::less<>>;

class Renderer {
 public:
  explicit Renderer(const TypeCollection& types) : types_(types) {}

  std::string type(const TypeDesc& t) const {
    switch (t.kind) {
      case TypeDesc::Kind::primitive:
        return primitive(t.primitive);
      case TypeDesc::Kind::unit:
        return "null";
      case TypeDesc::Kind::nullable:
        return type(t.bindings.at(0)) + " | null";
      case TypeDesc::Kind::reference:
        break;
    }
    const NamedType* named = types_.find(TypeCollection::key_of(t));
    if (named == nullptr) return "unknown";
    switch (named->definition.kind) {
      case Definition::Kind::primitive:
        return primitive(named->definition.primitive);
      case Definition::Kind::list: {
        const std::string element = type(t.bindings.at(0));
        return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
      }
      case Definition::Kind::map:
        return fmt::format("Record<{}, {}>", type(t.bindings.at(0)), type(t.bindings.at(1)));
      case Definition::Kind::record:
      case Definition::Kind::enumeration:
        // The built-in result describes a command's outcome: the call
        // resolves with the value or fails with the error text.
        if (t.path == "builtin::Result") return type(t.bindings.at(0));
        return named->name;
    }
    return "unknown";
  }

  std::string declaration(const NamedType& t) const {
    std::string out;
    doc_comment(out, t.doc, "");
    const Definition& d = t.definition;
    if (d.kind == Definition::Kind::record) {
      out += fmt::format("export interface {} {{\n", t.name);
      for (const auto& field : d.fields) {
        doc_comment(out, field.doc, "  ");
        out +=
            fmt::format("  {}{}: {};\n", field.name, field.optional ? "?" : "", type(field.type));
      }
      out += "}\n";
      return out;
    }
    out += fmt::format("export type {} =\n", t.name);
    for (std::size_t i = 0; i < d.variants.size(); ++i) {
      const VariantDesc& v = d.variants[i];
      doc_comment(out, v.doc, "  ");
      std::string value;
      switch (d.form) {
        case EnumForm::name:
          value = ts_string(v.name);
          break;
        case EnumForm::lowercase:
          value = ts_string(lower(v.name));
          break;
        case EnumForm::tagged:
          if (v.fields.empty()) {
            value = fmt::format("{{ {}: {} }}", d.attributes.at("tag"), ts_string(v.name));
            break;
          }
          value = fmt::format("{{ {}: {}; {}: {} }}", d.attributes.at("tag"), ts_string(v.name),
                              d.attributes.at("content"), type(v.fields.at(0)));
          break;
      }
      out += fmt::format("  | {}{}\n", value, i + 1 == d.variants.size() ? ";" : "");
    }
    return out;
  }

 private:
  const TypeCollection& types_;
};

std::string argument_type(const Param& p, const Renderer& r, const NamedArguments& named) {
  switch (p.type) {
    case ArgType::text:
      return "string";
    case ArgType::optional_text:
      return "string | null";
    case ArgType::flag:
      return "boolean";
    case ArgType::optional_flag:
      return "boolean | null";
    case ArgType::u32:
    case ArgType::i32:
    case ArgType::i64:
    case ArgType::u64:
    case ArgType::number:
      return "number";
    case ArgType::text_list:
      return "string[]";
    case ArgType::byte_list:
    case ArgType::u32_list:
      return "number[]";
    case ArgType::json_value:
      return "JsonValue";
    case ArgType::named:
      if (p.named->word == "ErrorCode") return "ErrorCode";
      if (p.named->word == "list of AppLogEntry") return "AppLogEntry[]";
      if (auto it = named.find(p.named->word); it != named.end()) return r.type(it->second);
      return "unknown";
  }
  return "unknown";
}

bool optional_argument(const Param& p) {
  return p.type == ArgType::optional_text || p.type == ArgType::optional_flag;
}

}  // namespace

CommandBoundary describe_command_boundary() {
  CommandBoundary out;
  // The binding export's ten first, so that its registrations keep their order.
  out.signatures = collect_command_signatures(out.types);
  out.replies = collect_family_replies(out.types);
  for (const auto& row : command_table()) {
    for (const Param& p : row.params) {
      if (p.type != ArgType::named || p.named == nullptr ||
          out.named_arguments.contains(p.named->word))
        continue;
      if (auto desc = named_argument_type(out.types, p.named->word)) {
        out.named_arguments.emplace(std::string(p.named->word), std::move(*desc));
      }
    }
  }
  return out;
}

std::string render_typescript(const CommandBoundary& boundary) {
  const TypeCollection& types = boundary.types;
  Renderer r(types);
  std::string out =
      "// Generated by vp_export_command_types from the core's own descriptions of\n"
      "// the command boundary. Do not edit: change the core and rebuild.\n"
      "\n/** Any JSON value, handed on unchanged. */\n"
      "export type JsonValue = string | number | boolean | null | JsonValue[] | "
      "{ [key: string]: JsonValue };\n";
  for (const auto& [key, named] : types.entries()) {
    if (named.module_path == "builtin") continue;
    out += "\n" + r.declaration(named);
  }

  out +=
      "\n/** The error kinds, by the names cmd_show_error_dialog takes. */\nexport type ErrorCode "
      "=\n";
  for (std::size_t i = 0; i < logging::kErrorCodeTable.size(); ++i) {
    out += fmt::format("  | {}{}\n", ts_string(logging::kErrorCodeTable[i].name),
                       i + 1 == logging::kErrorCodeTable.size() ? ";" : "");
  }

  out += "\n/** Every command the core answers. */\nexport type CommandName =\n";
  const auto table = command_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    out += fmt::format("  | {}{}\n", ts_string(table[i].name), i + 1 == table.size() ? ";" : "");
  }

  out +=
      "\n/** The argument object each command reads; other keys are ignored. */\n"
      "export interface CommandArguments {\n";
  for (const auto& row : table) {
    std::string members;
    for (const Param& p : row.params) {
      if (p.kind != Param::Kind::argument) continue;
      members += fmt::format(" {}{}: {};", p.key, optional_argument(p) ? "?" : "",
                             argument_type(p, r, boundary.named_arguments));
    }
    out += members.empty() ? fmt::format("  {}: Record<string, never>;\n", row.name)
                           : fmt::format("  {}: {{{} }};\n", row.name, members);
  }
  out += "}\n";

  out +=
      "\n/** The commands whose replies are described records: arguments and result. */\n"
      "export interface CommandSignatures {\n";
  for (const auto& s : boundary.signatures) {
    doc_comment(out, s.doc, "  ");
    std::string args;
    for (const auto& a : s.arguments)
      args += fmt::format(" {}: {};", camel_key(a.name), r.type(a.type));
    out +=
        fmt::format("  {}: {{ args: {}; result: {} }};\n", s.name,
                    args.empty() ? "Record<string, never>" : "{" + args + " }", r.type(s.result));
  }
  out += "}\n";

  out +=
      "\n/** What the project, node, bind and asset commands resolve with. */\n"
      "export interface CommandReplies {\n";
  for (const auto& reply : boundary.replies) {
    out += fmt::format("  {}: {};\n", reply.name, r.type(reply.result));
  }
  out += "}\n";
  return out;
}

std::string command_types_file() { return render_typescript(describe_command_boundary()); }

}  // namespace vp::commands::types
