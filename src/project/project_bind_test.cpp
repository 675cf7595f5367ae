/*
 * Pins the exact JSON text written for binds and what the reader accepts or refuses. A shared
 * sample bind is written in pretty and compact form, and the pretty text is read back to an equal
 * bind. The reader is tried by two routes, straight from text and through an already parsed JSON
 * value, and its errors are compared with fixed texts. The last tests cover the summaries, the
 * status names and the default binds.
 */
#include "project/project_bind.hpp"

#include <gtest/gtest.h>

#include "base/json_kit.hpp"

namespace vp::project {
namespace {

ProjectBind sample_bind() {
  ProjectBind b;
  b.id = "0195f3a2-0000-7000-8000-000000000001";
  b.name = "Main Bind";
  b.nodes["n1"] = VirtualNode{"n1", "a1", "primary", "wip"};
  // An unset optional is written as null, while the empty link_type is written as "". The two must
  // stay apart, because the reader refuses a null link_type.
  b.nodes["n2"] = VirtualNode{"n2", std::nullopt, "", std::nullopt};
  b.edges = {{"root", "n1", "0|h00000:"}, {"n1", "n2", "0|i00000:"}};
  b.primary_asset_ids = {"a1"};
  return b;
}

TEST(ProjectBindWriter, PrettyFormIsTheBindFile) {
  EXPECT_EQ(project_bind_to_pretty_json(sample_bind()),
            R"({
  "id": "0195f3a2-0000-7000-8000-000000000001",
  "name": "Main Bind",
  "nodes": {
    "n1": {
      "id": "n1",
      "asset_id": "a1",
      "link_type": "primary",
      "export_state": "wip"
    },
    "n2": {
      "id": "n2",
      "asset_id": null,
      "link_type": "",
      "export_state": null
    }
  },
  "edges": [
    {
      "parent": "root",
      "child": "n1",
      "rank": "0|h00000:"
    },
    {
      "parent": "n1",
      "child": "n2",
      "rank": "0|i00000:"
    }
  ],
  "primary_asset_ids": [
    "a1"
  ]
})");
}

TEST(ProjectBindWriter, CompactFormAndEmptyContainers) {
  EXPECT_EQ(
      project_bind_to_json(sample_bind()),
      R"({"id":"0195f3a2-0000-7000-8000-000000000001","name":"Main Bind",)"
      R"("nodes":{"n1":{"id":"n1","asset_id":"a1","link_type":"primary","export_state":"wip"},)"
      R"("n2":{"id":"n2","asset_id":null,"link_type":"","export_state":null}},)"
      R"("edges":[{"parent":"root","child":"n1","rank":"0|h00000:"},)"
      R"({"parent":"n1","child":"n2","rank":"0|i00000:"}],"primary_asset_ids":["a1"]})");

  // The three containers are absent and "description" is unknown, so this also shows that missing
  // containers read as empty and an unknown field is passed over.
  auto minimal = parse_project_bind(R"({"id":"trush","name":"Trash","description":"dropped"})");
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_EQ(*minimal, make_trash_bind());
  EXPECT_EQ(project_bind_to_pretty_json(*minimal),
            "{\n  \"id\": \"trush\",\n  \"name\": \"Trash\",\n  \"nodes\": {},\n  \"edges\": [],\n"
            "  \"primary_asset_ids\": []\n}");
}

// The reply form is written straight from the bind; it must stay the
// compact writing of the bind's value, whatever the texts hold.
TEST(ProjectBindWriter, TheReplyFormIsTheCompactFormOfTheValue) {
  // Puts characters that JSON must escape into the name, a node key, node fields, edge fields and
  // the asset ids, so a direct write that forgets to escape one of these shows up.
  ProjectBind escapes = sample_bind();
  escapes.name = "「海」\t\"引用\"\\ \x01\x1f \u2028";
  escapes.nodes["キー\n"] = VirtualNode{"\"", "\\", "ref", "Ready"};
  escapes.edges.push_back({"n\r", "キー\n", "0|z\b"});
  escapes.primary_asset_ids = {"a", "", "b\f"};
  for (const ProjectBind& bind : {sample_bind(), make_trash_bind(), escapes}) {
    SCOPED_TRACE(bind.name);
    // The right side builds a JSON value first and then writes it, so a field added or reordered
    // on just one of the two paths fails here.
    EXPECT_EQ(project_bind_to_json(bind), json::to_compact(json::to_json(bind)));
  }
}

TEST(ProjectBindWriter, EscapesNamesAndKeepsJapanese) {
  ProjectBind b = make_main_bind("x");
  b.name = "第一部 \"海\"\n";
  // In the raw string \" and \n are two characters each, as they stand in the output.
  EXPECT_EQ(project_bind_to_json(b),
            R"({"id":"x","name":"第一部 \"海\"\n","nodes":{},"edges":[],"primary_asset_ids":[]})");
}

TEST(ProjectBindReader, RoundTripsAndAcceptsPositionalForms) {
  const ProjectBind b = sample_bind();
  auto back = parse_project_bind(project_bind_to_pretty_json(b));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, b);

  // An array gives a bind's fields in order: id, name, nodes, edges, primary_asset_ids. The fifth
  // is left out here and reads as empty. Node "n" is an array holding an id alone, and node "m"
  // has an unknown "extra" whose nested value is skipped.
  auto positional = parse_project_bind(
      R"(["b","B",{"n":["n"],"m":{"id":"m","asset_id":null,"extra":[1]}},[["root","n","r"]]])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->nodes.at("n"), (VirtualNode{"n", std::nullopt, "", std::nullopt}));
  EXPECT_EQ(positional->nodes.at("m"), (VirtualNode{"m", std::nullopt, "", std::nullopt}));
  EXPECT_EQ(positional->edges, (std::vector<BindEdge>{{"root", "n", "r"}}));
  EXPECT_TRUE(positional->primary_asset_ids.empty());

  auto value =
      json::parse(R"({"id":"b","name":"B","nodes":{"n":{"id":"n","export_state":"ready"}}})");
  ASSERT_TRUE(value);
  auto from_value = project_bind_from_value(*value);
  ASSERT_TRUE(from_value) << from_value.error();
  EXPECT_EQ(from_value->nodes.at("n").export_state, "ready");
}

// A repeated key in the nodes map replaces the earlier node. A repeated field of the bind itself
// is an error in text, as the "repeated bind key" row below shows.
TEST(ProjectBindReader, RepeatedNodeKeyKeepsTheLaterNode) {
  auto b = parse_project_bind(
      R"({"id":"b","name":"B","nodes":{"n":{"id":"first"},"n":{"id":"second"}}})");
  ASSERT_TRUE(b) << b.error();
  ASSERT_EQ(b->nodes.size(), 1u);
  EXPECT_EQ(b->nodes.at("n").id, "second");
}

// One refused input with the error of each route. The text route ends its error with a line and
// column; a parsed value has no text to point into, so its error has no position.
struct BindReaderCase {
  const char* label;
  const char* input;
  const char* text_error;
  const char* value_error;  // "" when the parsed value reads fine
};

// {"name":"B"} is 12 characters long and the missing id is noticed at its closing brace, hence
// column 12. When several fields are missing the first in field order is named: an edge with only
// a rank reports parent.
const BindReaderCase kBindReaderCases[] = {
    {"bind without id", R"({"name":"B"})", "missing field `id` at line 1 column 12",
     "missing field `id`"},
    {"bind without name", R"({"id":"b"})", "missing field `name` at line 1 column 10",
     "missing field `name`"},
    {"node without id", R"({"id":"b","name":"B","nodes":{"n":{}}})",
     "missing field `id` at line 1 column 36", "missing field `id`"},
    {"edge without rank", R"({"id":"b","name":"B","edges":[{"parent":"root","child":"n"}]})",
     "missing field `rank` at line 1 column 59", "missing field `rank`"},
    {"edge without parent and child", R"({"id":"b","name":"B","edges":[{"rank":"r"}]})",
     "missing field `parent` at line 1 column 42", "missing field `parent`"},
    {"nodes as a list", R"({"id":"b","name":"B","nodes":[]})",
     "invalid type: sequence, expected a map at line 1 column 29",
     "invalid type: sequence, expected a map"},
    {"edges as a map", R"({"id":"b","name":"B","edges":{}})",
     "invalid type: map, expected a sequence at line 1 column 29",
     "invalid type: map, expected a sequence"},
    {"link_type null", R"({"id":"b","name":"B","nodes":{"n":{"id":"n","link_type":null}}})",
     "invalid type: null, expected a string at line 1 column 60",
     "invalid type: null, expected a string"},
    {"primary asset id not a string", R"({"id":"b","name":"B","primary_asset_ids":[1]})",
     "invalid type: integer `1`, expected a string at line 1 column 43",
     "invalid type: integer `1`, expected a string"},
    {"empty node array", R"({"id":"b","name":"B","nodes":{"n":[]}})",
     "invalid length 0, expected struct VirtualNode with 4 elements at line 1 column 36",
     "invalid length 0, expected struct VirtualNode with 4 elements"},
    {"short edge array", R"({"id":"b","name":"B","edges":[["root","n"]]})",
     "invalid length 2, expected struct BindEdge with 3 elements at line 1 column 42",
     "invalid length 2, expected struct BindEdge with 3 elements"},
    {"short bind array", R"(["b"])",
     "invalid length 1, expected struct ProjectBind with 5 elements at line 1 column 5",
     "invalid length 1, expected struct ProjectBind with 5 elements"},
    {"long bind array", R"(["b","B",{},[],[],1])", "trailing characters at line 1 column 19",
     "invalid length 6, expected fewer elements in array"},
    {"bind neither object nor array", R"("b")",
     "invalid type: string \"b\", expected struct ProjectBind at line 1 column 3",
     "invalid type: string \"b\", expected struct ProjectBind"},
    {"node neither object nor array", R"({"id":"b","name":"B","nodes":{"n":true}})",
     "invalid type: boolean `true`, expected struct VirtualNode at line 1 column 38",
     "invalid type: boolean `true`, expected struct VirtualNode"},
    {"repeated bind key", R"({"id":"b","name":"B","id":"c"})",
     "duplicate field `id` at line 1 column 25", ""},
};

TEST(ProjectBindReader, ErrorTexts) {
  for (const BindReaderCase& c : kBindReaderCases) {
    SCOPED_TRACE(c.label);
    auto from_text = parse_project_bind(c.input);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error(), c.text_error);

    // Each input is well-formed JSON, so a refusal comes from the bind reader and not from the
    // parser. The repeated key parses too, and the resulting value then reads without error.
    auto value = json::parse(c.input);
    ASSERT_TRUE(value) << value.error();
    auto from_value = project_bind_from_value(*value);
    if (*c.value_error == '\0') {
      EXPECT_TRUE(from_value) << from_value.error();
    } else {
      ASSERT_FALSE(from_value);
      EXPECT_EQ(from_value.error(), c.value_error);
    }
  }
}

TEST(ProjectBindReader, RefusesWhatIsNotOneCleanDocument) {
  // The three bytes are the UTF-8 byte order mark, which the reader does not skip. The brace is no
  // hex digit, so it ends the \xBF escape.
  const char* bom = "\xEF\xBB\xBF{\"id\":\"b\",\"name\":\"B\"}";
  struct Case {
    const char* input;
    const char* error_start;
  };
  // In the second row the object fills columns 1 to 21 and a space takes 22, so the extra document
  // is reported at column 23.
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {R"({"id":"b","name":"B"} {})", "trailing characters at line 1 column 23"},
      {R"({"id":"b","name":"B"})"
       "\n x",
       "trailing characters at line 2 column 2"},
      {bom, "expected value at line 1 column 1"},
      {R"({"id":"b","name":)", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto b = parse_project_bind(c.input);
    ASSERT_FALSE(b);
    // Only the start is compared, so a row may leave out what follows, as the EOF rows do.
    EXPECT_TRUE(b.error().starts_with(c.error_start)) << b.error();
  }
  // Whitespace around the document is fine.
  EXPECT_TRUE(parse_project_bind(" \t\r\n{\"id\":\"b\",\"name\":\"B\"}\n "));
}

TEST(BindSummary, CompactForms) {
  EXPECT_EQ(bind_summary_to_json({"trush", "Trash"}), R"({"id":"trush","name":"Trash"})");
  EXPECT_EQ(bind_summaries_to_json({}), "[]");
  EXPECT_EQ(bind_summaries_to_json({{"a", "A"}, {"trush", "Trash"}}),
            R"([{"id":"a","name":"A"},{"id":"trush","name":"Trash"}])");
}

// Compared as a set, so the order of the names is not pinned.
TEST(NodeStatusNames, EveryStatusButExclude) {
  EXPECT_EQ(node_status_names(), (std::set<std::string>{"outline", "candidate", "wip", "ready"}));
}

// The id is spelled "trush" and the shown name "Trash". The id also gives the bind's file name,
// binds/trush.json, so changing its spelling would miss files already stored.
TEST(DefaultBinds, TrashKeepsItsStoredIdAndShowsTrash) {
  const ProjectBind trash = make_trash_bind();
  EXPECT_EQ(trash.id, "trush");
  EXPECT_EQ(trash.name, "Trash");
  EXPECT_TRUE(trash.nodes.empty() && trash.edges.empty() && trash.primary_asset_ids.empty());
  EXPECT_EQ(make_main_bind("m").name, "Main Bind");
}

}  // namespace
}  // namespace vp::project
