#pragma once
// The strict JSON kit: one include for the reader, the typed records, the
// writers and the command-argument helpers.
//
//   #include "base/json_kit.hpp"
//
//   enum class AssetSourceKind { Blob, Composite };
//   struct AssetTodoItem {
//     std::string id;
//     std::string text;
//     bool done = false;
//   };
//
//   template <> struct vp::json::Enum<AssetSourceKind> {
//     static constexpr Variant<AssetSourceKind> variants[] = {
//         {"blob", AssetSourceKind::Blob}, {"composite", AssetSourceKind::Composite}};
//   };
//   template <> struct vp::json::Record<AssetTodoItem> {
//     static constexpr std::string_view name = "AssetTodoItem";
//     static constexpr auto fields = std::tuple{
//         field("id", &AssetTodoItem::id),
//         field("text", &AssetTodoItem::text),
//         field("done", &AssetTodoItem::done).defaulted()};
//   };
//
//   // From file bytes: every failure ends in " at line L column C".
//   vp::Result<AssetTodoItem> item = vp::json::from_text<AssetTodoItem>(bytes);
//   //   "{}"          -> "missing field `id` at line 1 column 2"
//   //   "[\"a\"]"     -> "invalid length 1, expected struct AssetTodoItem with 3 elements at line
//   1 column 5"
//   // From a parsed value (command arguments): the same texts, no position.
//   vp::Result<AssetTodoItem> again = vp::json::from_value<AssetTodoItem>(json);
//   // Writing: keys in declaration order, files pretty, replies compact.
//   std::string file = vp::json::to_pretty(vp::json::to_json(*item));
//   std::string reply = vp::json::to_compact(vp::json::to_json(*item));
//   // Any JSON document, strictly:
//   vp::Result<vp::Json> doc = vp::json::parse(text);
//   // One command argument:
//   vp::Result<std::uint32_t> n = vp::json::read_arg<std::uint32_t>(args, "cmd_x", "charsPerLine");
//   //   -1 -> "invalid args `charsPerLine` for command `cmd_x`: invalid value: integer `-1`,
//   expected u32"

#include "base/json_args.hpp"
#include "base/json_errors.hpp"
#include "base/json_reader.hpp"
#include "base/json_record.hpp"
#include "base/json_writer.hpp"
