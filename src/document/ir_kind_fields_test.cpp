#include "document/ir_kind_fields.hpp"

#include <gtest/gtest.h>

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "document/ir_reader.hpp"
#include "document/ir_writer.hpp"
#include "document/test_support.hpp"
#include "document/tiptap_adapter.hpp"

namespace vp::document {
namespace {

using namespace vp::document::testing;

// A value unlike the member's default, so that a field dropped anywhere on
// the way comes back different.
void sample(std::string& out, std::string_view name) { out = "value of " + std::string(name); }
void sample(NodeList& out, std::string_view) { out = nodes({t("listed")}); }
void sample(RubyBase& out, std::string_view) { out = RubyBase(nodes({t("listed")})); }
void sample(ElementList& out, std::string_view) { out = elements(el(7, KvzIrNode::rule())); }
void sample(Owned<KvzIrNode>& out, std::string_view) { *out = t("child"); }
void sample(Feature& out, std::string_view) { out = Feature::Vertical; }
template <std::integral I>
void sample(I& out, std::string_view) {
  out = 2;
}

class NoWarnings : public AdapterWarnings {
 public:
  void warn(logging::LogLevel, logging::LogCode, std::string_view message) override {
    ADD_FAILURE() << message;
  }
};

struct Declared {
  KvzIrNode node;
  std::vector<std::string_view> names;
};

// The node of `kind` with every declared field set, and the declared keys;
// nothing for a kind without fields.
std::optional<Declared> declared_node(KvzIrKind kind) {
  return with_kind_fields(kind, std::optional<Declared>(), [&]<class Decl>(Decl) {
    RecordOf<Decl> data;
    std::vector<std::string_view> names;
    for_each_field<Decl>([&](const auto& f) {
      sample(data.*f.member, f.name);
      names.push_back(f.name);
      return true;
    });
    return std::optional<Declared>(Declared{KvzIrNode::make(kind, std::move(data)), names});
  });
}

TEST(IrKindFields, EveryDeclaredFieldSurvivesWriterReaderAndEditor) {
  for (std::size_t i = 0; i < kKindCount; ++i) {
    const auto kind = static_cast<KvzIrKind>(i);
    SCOPED_TRACE(std::string(ir_kind_name(kind)));
    const auto declared = declared_node(kind);
    // A kind with fields but no declaration could be neither read nor written.
    ASSERT_EQ(declared.has_value(), ir_kind_payload_form(kind) == PayloadForm::Fields);
    if (!declared) continue;

    auto written = ir_node_to_json(declared->node);
    ASSERT_TRUE(written) << written.error();
    std::vector<std::string_view> keys;
    for (const auto& [key, value] : written->at("data").items()) keys.push_back(key);
    EXPECT_EQ(keys, declared->names);

    const std::string text = json::to_compact(*written);
    auto from_text = parse_ir_node_text(text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, declared->node) << text;
    auto from_value = parse_ir_node(*written);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, declared->node) << text;

    // In the editor both at block level and inside a paragraph.
    NoWarnings warnings;
    const KvzIrNode doc = KvzIrNode::root(
        elements(el(1, declared->node), el(2, KvzIrNode::paragraph(nodes({declared->node})))));
    const Json editor = ir_to_tiptap(doc, warnings);
    auto back = tiptap_blocks_to_ir(*json::parse(json::to_compact(editor)), warnings);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, doc) << json::to_compact(editor);
  }
}

// A kind whose record holds one child node is a mark in the editor, with each
// other field in a mark attribute; a field declared without one would send
// the kind opaquely instead.
TEST(IrKindFields, KindsWithAChildNodeTravelAsEditorMarks) {
  const std::vector<KvzIrKind> marks = {KvzIrKind::Color,    KvzIrKind::BackgroundColor,
                                        KvzIrKind::Emphasis, KvzIrKind::SideLine,
                                        KvzIrKind::FontSize, KvzIrKind::FontFamily};
  for (KvzIrKind kind : marks) {
    SCOPED_TRACE(std::string(ir_kind_name(kind)));
    const auto declared = declared_node(kind);
    ASSERT_TRUE(declared);
    const Json editor = ir_to_tiptap(KvzIrNode::root(elements(el(1, declared->node))));
    const Json& text = editor.at("content").at(0).at("content").at(0);
    ASSERT_EQ(text.at("type"), "text") << editor;
    EXPECT_EQ(text.at("marks").at(0).at("type"), ir_kind_name(kind)) << editor;
  }
}

}  // namespace
}  // namespace vp::document
