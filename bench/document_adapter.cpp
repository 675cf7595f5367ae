// The editor adapter on a long chapter: a 100,000-character chapter in the
// editor's JSON, with ruby and emphasis marks, converted to the document form
// and back, against parsing the same JSON text alone.

#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/utf8.hpp"
#include "document/ir_reader.hpp"
#include "document/tiptap_adapter.hpp"

namespace {

using vp::Json;

// Paragraphs of plain runs, ruby runs and emphasised runs, with ids as the
// editor keeps them after the first load.
std::string make_chapter(std::size_t characters) {
  const std::string plain = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。";
  const std::string base = "薄暗";
  const std::string reading = "うすぐら";
  const std::string dotted = "記憶";
  std::string content;
  std::size_t count = 0;
  for (std::size_t p = 0; count < characters; ++p) {
    if (p != 0) content += ',';
    content += fmt::format(
        R"({{"type":"paragraph","attrs":{{"id":"0189c7a4-5b6c-7d8e-9f01-{:012x}"}},"content":[)",
        p);
    for (int run = 0; run < 3; ++run) {
      if (run != 0) content += ',';
      content += fmt::format(
          R"({{"type":"text","text":"{0}"}},)"
          R"({{"type":"text","text":"{1}","marks":[{{"type":"ruby","attrs":{{"ruby":"{2}"}}}}]}},)"
          R"({{"type":"text","text":"{3}","marks":[{{"type":"bold"}},{{"type":"emphasis","attrs":{{"emphasis":"丸傍点"}}}}]}})",
          plain, base, reading, dotted);
      count += vp::utf8_char_count(plain) + vp::utf8_char_count(base) + vp::utf8_char_count(dotted);
    }
    content += "]}";
  }
  return R"({"type":"doc","content":[)" + content + "]}";
}

const std::string& chapter() {
  static const std::string text = make_chapter(100000);
  return text;
}

void BM_ParseEditorJson(benchmark::State& state) {
  const std::string& text = chapter();
  for (auto _ : state) {
    auto value = vp::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The save road and the load road: editor JSON text to the stored JSON value,
// which is read back as a tree and turned into editor JSON again.
void BM_EditorJsonToDocumentAndBack(benchmark::State& state) {
  const std::string& text = chapter();
  for (auto _ : state) {
    auto value = vp::json::parse(text);
    auto stored = vp::document::tiptap_to_ir(*value);
    auto tree = vp::document::parse_ir_node(std::move(*stored));
    Json editor = vp::document::ir_to_tiptap(*tree);
    benchmark::DoNotOptimize(editor);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The conversions alone, on a value parsed once.
void BM_ConvertOnly(benchmark::State& state) {
  const Json parsed = *vp::json::parse(chapter());
  for (auto _ : state) {
    auto stored = vp::document::tiptap_to_ir(parsed);
    auto tree = vp::document::parse_ir_node(std::move(*stored));
    Json editor = vp::document::ir_to_tiptap(*tree);
    benchmark::DoNotOptimize(editor);
  }
}

BENCHMARK(BM_ParseEditorJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorJsonToDocumentAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
