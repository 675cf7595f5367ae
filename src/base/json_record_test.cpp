/*
 * Tests how JSON becomes typed C++ records and back, through descriptions that tie member pointers
 * and enum variants to JSON names. The specializations at the top describe sample types, and
 * read_as puts one input through either of two paths: straight from text, or parsed first and then
 * converted. Both paths end in a string starting with OK, ERR or PARSE, so tables of inputs can
 * compare results and exact error wording. The later tests cover the nesting limit, writing order,
 * enum names, a custom codec and the reading of single command arguments.
 */
#include "base/json_record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json_args.hpp"

// Records shaped like the ones the project files and commands use: required
// texts, defaulted and optional fields, renamed keys, nested records, enums of
// one, two and three variants, maps, raw values.
namespace test_records {

// Three required texts. With no defaults at all, it is the plainest case for missing, duplicate
// and surplus members.
struct Edge {
  std::string parent, child, rank;
};
struct Todo {
  std::string id, text;
  bool done = false;
};
// Two variants, so an unknown name is answered with the "`blob` or `composite`" wording, while
// three variants give "one of ..." and a single one just its name.
enum class Kind { Blob, Composite };
enum class Level { Info, Warn, Error };
enum class Solo { Only };
struct Asset {
  std::string id;
  std::optional<bool> is_trashed;
  Kind kind{};
  // Holds arbitrary JSON, so its own nesting counts on top of the record's. The nesting test
  // relies on this.
  std::optional<vp::Json> meta;
  std::optional<std::vector<Todo>> todos;
};
// Covers ranges and renaming: an unsigned 32-bit optional, 8-bit map values, a double that also
// takes integers, and one member whose JSON key differs from its C++ name.
struct Plan {
  std::string name;
  std::optional<std::uint32_t> interval;
  std::vector<std::string> states;
  // Being a std::map, it is written in key order, and a repeated key is overwritten rather than
  // refused: b:-128, a:127, b:1 comes out as a:127, b:1. A repeated record field read from text is
  // an error instead.
  std::map<std::string, std::int8_t> weights;
  double width = 0;
  Level level{};
  std::optional<Solo> solo;
};
// One required list of records, used to show that an error deep inside a nested Edge surfaces
// unchanged. It also pins the singular "1 element" in the length message.
struct Settings {
  std::vector<Edge> cards;
};

}  // namespace test_records

using namespace test_records;

// The specializations stand at global scope, outside the test's own namespaces, and must come
// before the first use that would instantiate the reader for the type.
template <>
struct vp::json::Record<Edge> {
  // This name shows up in messages such as "expected struct Edge with 3 elements", so changing it
  // breaks expected texts below.
  static constexpr std::string_view name = "Edge";
  // The order of this tuple matters in three ways: it is the order of writing, the meaning of each
  // position when a record is given as an array, and the order in which missing fields are looked
  // for. For {} the complaint is therefore about parent, not child or rank.
  static constexpr auto fields = std::tuple{
      field("parent", &Edge::parent), field("child", &Edge::child), field("rank", &Edge::rank)};
};
template <>
struct vp::json::Record<Todo> {
  static constexpr std::string_view name = "Todo";
  // defaulted() lets done be left out of both forms: ["t","x"] is accepted and gives false. The
  // count in the length message still includes it, so ["t"] is told that 3 elements were expected.
  static constexpr auto fields = std::tuple{field("id", &Todo::id), field("text", &Todo::text),
                                            field("done", &Todo::done).defaulted()};
};
template <>
struct vp::json::Enum<Kind> {
  // Names are matched exactly, case included: "Blob" is refused where "blob" is accepted. A
  // variant may also be given as a map with one key and a null value, as in {"composite":null}.
  static constexpr Variant<Kind> variants[] = {{"blob", Kind::Blob},
                                               {"composite", Kind::Composite}};
};
template <>
struct vp::json::Enum<Level> {
  // The error message lists the variants in this order, so reordering them changes the expected
  // texts.
  static constexpr Variant<Level> variants[] = {
      {"Info", Level::Info}, {"Warn", Level::Warn}, {"Error", Level::Error}};
};
template <>
struct vp::json::Enum<Solo> {
  static constexpr Variant<Solo> variants[] = {{"Only", Solo::Only}};
};
template <>
struct vp::json::Record<Asset> {
  static constexpr std::string_view name = "Asset";
  static constexpr auto fields = std::tuple{
      field("id", &Asset::id), field("is_trashed", &Asset::is_trashed), field("kind", &Asset::kind),
      field("meta", &Asset::meta), field("todos", &Asset::todos).defaulted().omit_if_none()};
};
template <>
struct vp::json::Record<Plan> {
  static constexpr std::string_view name = "Plan";
  // Only the JSON key counts when reading, so an input member called "interval" is treated as
  // unknown and skipped, leaving autoExportIntervalMin null. The last entry, solo, is optional but
  // not defaulted, which is why an array of 6 elements is refused and one of 7 with a closing null
  // is accepted.
  static constexpr auto fields = std::tuple{field("name", &Plan::name),
                                            field("autoExportIntervalMin", &Plan::interval),
                                            field("states", &Plan::states).defaulted(),
                                            field("weights", &Plan::weights).defaulted(),
                                            field("width", &Plan::width).defaulted(),
                                            field("level", &Plan::level),
                                            field("solo", &Plan::solo)};
};
template <>
struct vp::json::Record<Settings> {
  static constexpr std::string_view name = "Settings";
  static constexpr auto fields = std::tuple{field("cards", &Settings::cards)};
};

namespace vp::json {
namespace {

// "OK " and the compact writing of what was read, or "ERR " and the message.
template <class T>
std::string outcome(const Result<T>& r) {
  return r ? "OK " + to_compact(to_json(*r)) : "ERR " + r.error();
}

// Runs one input through the path chosen by text and flattens the result to a string, which gives
// readers of different record types one common signature and lets them share a table.
template <class T>
std::string read_as(bool text, const std::string& input) {
  if (text) return outcome(from_text<T>(input));
  const auto value = parse(input);
  // A separate prefix keeps text that the parser itself rejects apart from well-formed JSON that
  // does not fit the type.
  if (!value) return "PARSE " + value.error();
  return outcome(from_value<T>(*value));
}

using Reader = std::function<std::string(bool, const std::string&)>;
// Maps the type names used in the tables to their instantiations. Level is here to be read as a
// whole document; Kind and Solo are reached through Asset and Plan. A table row naming a type that
// is not listed makes at() throw.
const std::map<std::string, Reader> kReaders = {
    {"Edge", read_as<Edge>}, {"Todo", read_as<Todo>},         {"Asset", read_as<Asset>},
    {"Plan", read_as<Plan>}, {"Settings", read_as<Settings>}, {"Level", read_as<Level>},
};

// The two expectations are kept apart because the paths can differ in more than the position.
// Given parent twice, the text reader reports a duplicate field, while parsing has already merged
// the two and the value reader goes on to miss child. Given four elements for an Edge, text
// reports trailing characters and the value reports invalid length 4.
struct RecordCase {
  std::string type;
  std::string input;
  // Columns count from 1, and a wrong scalar is reported at its last character: in {"parent":1}
  // the digit is the eleventh character, hence column 11. A bracket of the wrong kind is refused
  // before it is taken, so [["p"]] gives column 1 and a lone [] read as a Level gives column 0.
  // Syntax errors point at the offending character, such as the bracket after a trailing comma.
  std::string from_text;   // with the position
  // Carries no position, since a parsed value no longer knows where its parts stood in the text.
  std::string from_value;  // "" when the text is no JSON at all
};

// Each input read from text (streaming, positioned) and from a parsed value.
const std::vector<RecordCase> kRecordCases = {
    {"Edge", "{\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"}",
     "OK {\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"}",
     "OK {\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"}"},
    {"Edge", "[\"p\",\"c\",\"r\"]", "OK {\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"}",
     "OK {\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"}"},
    {"Edge", "{}", "ERR missing field `parent` at line 1 column 2", "ERR missing field `parent`"},
    {"Edge", "{\"child\":\"c\"}", "ERR missing field `parent` at line 1 column 13",
     "ERR missing field `parent`"},
    {"Edge", "{\"parent\":\"p\",\"child\":\"c\"}", "ERR missing field `rank` at line 1 column 26",
     "ERR missing field `rank`"},
    {"Edge", "{\"parent\":1}",
     "ERR invalid type: integer `1`, expected a string at line 1 column 11",
     "ERR invalid type: integer `1`, expected a string"},
    {"Edge", "{\"parent\":null}", "ERR invalid type: null, expected a string at line 1 column 14",
     "ERR invalid type: null, expected a string"},
    {"Edge", "{\"rank\":\"r\",\"parent\":\"p\",\"parent\":\"q\"}",
     "ERR duplicate field `parent` at line 1 column 33", "ERR missing field `child`"},
    {"Edge", "{\n  \"parent\": \"p\",\n  \"parent\" : \"q\"\n}",
     "ERR duplicate field `parent` at line 3 column 11", "ERR missing field `child`"},
    {"Edge", "[\"p\",\"c\"]",
     "ERR invalid length 2, expected struct Edge with 3 elements at line 1 column 9",
     "ERR invalid length 2, expected struct Edge with 3 elements"},
    {"Edge", "[]", "ERR invalid length 0, expected struct Edge with 3 elements at line 1 column 2",
     "ERR invalid length 0, expected struct Edge with 3 elements"},
    {"Edge", "[\"p\",\"c\",\"r\",\"x\"]", "ERR trailing characters at line 1 column 14",
     "ERR invalid length 4, expected fewer elements in array"},
    {"Edge", "[\"p\",\"c\",\"r\",]", "ERR trailing comma at line 1 column 14", ""},
    {"Edge", "\"edge\"",
     "ERR invalid type: string \"edge\", expected struct Edge at line 1 column 6",
     "ERR invalid type: string \"edge\", expected struct Edge"},
    {"Edge", "5", "ERR invalid type: integer `5`, expected struct Edge at line 1 column 1",
     "ERR invalid type: integer `5`, expected struct Edge"},
    {"Edge", "null", "ERR invalid type: null, expected struct Edge at line 1 column 4",
     "ERR invalid type: null, expected struct Edge"},
    {"Edge", "[[\"p\"]]", "ERR invalid type: sequence, expected a string at line 1 column 1",
     "ERR invalid type: sequence, expected a string"},
    {"Edge", "{\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"} x",
     "ERR trailing characters at line 1 column 39", ""},
    {"Edge",
     "{\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\",\"extra\":{\"deep\":[1,{\"a\":null}]}}",
     "OK {\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"}",
     "OK {\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"}"},
    {"Edge", "{\"extra\":[1,,2],\"parent\":\"p\"}", "ERR expected value at line 1 column 13", ""},
    {"Edge", "{\"extra\":\"\\q\"}", "ERR invalid escape at line 1 column 12", ""},
    {"Edge", "{\"parent\":\"p\" \"child\":\"c\"}", "ERR expected `,` or `}` at line 1 column 15",
     ""},
    {"Edge", "{\"parent\":\"p\",}", "ERR trailing comma at line 1 column 15", ""},
    {"Edge", "{\"parent\":\"p\"", "ERR EOF while parsing an object at line 1 column 13", ""},
    {"Todo", "{\"id\":\"t\",\"text\":\"x\"}", "OK {\"id\":\"t\",\"text\":\"x\",\"done\":false}",
     "OK {\"id\":\"t\",\"text\":\"x\",\"done\":false}"},
    {"Todo", "[\"t\",\"x\"]", "OK {\"id\":\"t\",\"text\":\"x\",\"done\":false}",
     "OK {\"id\":\"t\",\"text\":\"x\",\"done\":false}"},
    {"Todo", "[\"t\"]",
     "ERR invalid length 1, expected struct Todo with 3 elements at line 1 column 5",
     "ERR invalid length 1, expected struct Todo with 3 elements"},
    {"Todo", "{\"id\":\"t\",\"text\":\"x\",\"done\":1}",
     "ERR invalid type: integer `1`, expected a boolean at line 1 column 29",
     "ERR invalid type: integer `1`, expected a boolean"},
    {"Todo", "[\"t\",\"x\",true,false]", "ERR trailing characters at line 1 column 15",
     "ERR invalid length 4, expected fewer elements in array"},
    {"Asset", "{\"id\":\"a\",\"kind\":\"blob\"}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null}"},
    {"Asset", "{\"id\":\"a\",\"kind\":\"blob\",\"todos\":[]}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null,\"todos\":[]}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null,\"todos\":[]}"},
    {"Asset", "{\"id\":\"a\",\"kind\":\"blob\",\"todos\":null,\"is_trashed\":null,\"meta\":null}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null}"},
    {"Asset",
     "{\"id\":\"a\",\"kind\":\"blob\",\"meta\":{\"z\":1,\"a\":[true,\"x\",-2]},\"is_trashed\":"
     "false,\"todos\":[{\"id\":\"t\",\"text\":\"x\"}]}",
     "OK "
     "{\"id\":\"a\",\"is_trashed\":false,\"kind\":\"blob\",\"meta\":{\"z\":1,\"a\":[true,\"x\",-2]}"
     ",\"todos\":[{\"id\":\"t\",\"text\":\"x\",\"done\":false}]}",
     "OK "
     "{\"id\":\"a\",\"is_trashed\":false,\"kind\":\"blob\",\"meta\":{\"z\":1,\"a\":[true,\"x\",-2]}"
     ",\"todos\":[{\"id\":\"t\",\"text\":\"x\",\"done\":false}]}"},
    {"Asset", "{\"kind\":\"Blob\",\"id\":\"a\"}",
     "ERR unknown variant `Blob`, expected `blob` or `composite` at line 1 column 14",
     "ERR unknown variant `Blob`, expected `blob` or `composite`"},
    {"Asset", "{\"kind\":{\"composite\":null},\"id\":\"a\"}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"composite\",\"meta\":null}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"composite\",\"meta\":null}"},
    {"Asset", "{\"kind\":{\"composite\":1},\"id\":\"a\"}",
     "ERR invalid type: integer `1`, expected unit variant at line 1 column 22",
     "ERR invalid type: integer `1`, expected unit variant"},
    {"Asset", "{\"kind\":{},\"id\":\"a\"}",
     "ERR invalid value: map, expected map with a single key at line 1 column 10",
     "ERR invalid value: map, expected map with a single key"},
    {"Asset", "{\"kind\":{\"blob\":null,\"composite\":null},\"id\":\"a\"}",
     "ERR invalid value: map, expected map with a single key at line 1 column 38",
     "ERR invalid value: map, expected map with a single key"},
    {"Asset", "{\"kind\":5,\"id\":\"a\"}",
     "ERR invalid type: integer `5`, expected string or map at line 1 column 9",
     "ERR invalid type: integer `5`, expected string or map"},
    {"Asset", "{\"kind\":null,\"id\":\"a\"}",
     "ERR invalid type: null, expected string or map at line 1 column 12",
     "ERR invalid type: null, expected string or map"},
    {"Asset", "{\"kind\":{\"x\":null},\"id\":\"a\"}",
     "ERR unknown variant `x`, expected `blob` or `composite` at line 1 column 12",
     "ERR unknown variant `x`, expected `blob` or `composite`"},
    {"Asset", "{\"id\":\"a\"}", "ERR missing field `kind` at line 1 column 10",
     "ERR missing field `kind`"},
    {"Asset", "[\"a\",null,\"blob\",null]",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null}",
     "OK {\"id\":\"a\",\"is_trashed\":null,\"kind\":\"blob\",\"meta\":null}"},
    {"Asset", "[\"a\",null,\"blob\"]",
     "ERR invalid length 3, expected struct Asset with 5 elements at line 1 column 17",
     "ERR invalid length 3, expected struct Asset with 5 elements"},
    {"Asset", "[\"a\",null,\"blob\",null,[],1]", "ERR trailing characters at line 1 column 26",
     "ERR invalid length 6, expected fewer elements in array"},
    {"Asset", "{\"id\":\"a\",\"kind\":\"blob\",\"todos\":[{\"id\":\"t\"}]}",
     "ERR missing field `text` at line 1 column 43", "ERR missing field `text`"},
    {"Asset", "{\"id\":\"a\",\"kind\":\"blob\",\"is_trashed\":\"yes\"}",
     "ERR invalid type: string \"yes\", expected a boolean at line 1 column 42",
     "ERR invalid type: string \"yes\", expected a boolean"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\"}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":0.0,"
     "\"level\":\"Info\",\"solo\":null}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":0.0,"
     "\"level\":\"Info\",\"solo\":null}"},
    {"Plan",
     "{\"name\":\"n\",\"level\":\"Warn\",\"autoExportIntervalMin\":4294967295,\"states\":[\"wip\"],"
     "\"weights\":{\"b\":-128,\"a\":127,\"b\":1},\"width\":300,\"solo\":\"Only\"}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":4294967295,\"states\":[\"wip\"],\"weights\":{\"a\":"
     "127,\"b\":1},\"width\":300.0,\"level\":\"Warn\",\"solo\":\"Only\"}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":4294967295,\"states\":[\"wip\"],\"weights\":{\"a\":"
     "127,\"b\":1},\"width\":300.0,\"level\":\"Warn\",\"solo\":\"Only\"}"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"autoExportIntervalMin\":-1}",
     "ERR invalid value: integer `-1`, expected u32 at line 1 column 53",
     "ERR invalid value: integer `-1`, expected u32"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"autoExportIntervalMin\":4294967296}",
     "ERR invalid value: integer `4294967296`, expected u32 at line 1 column 61",
     "ERR invalid value: integer `4294967296`, expected u32"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"autoExportIntervalMin\":\"5\"}",
     "ERR invalid type: string \"5\", expected u32 at line 1 column 54",
     "ERR invalid type: string \"5\", expected u32"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"interval\":5}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":0.0,"
     "\"level\":\"Info\",\"solo\":null}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":0.0,"
     "\"level\":\"Info\",\"solo\":null}"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"weights\":{\"a\":128}}",
     "ERR invalid value: integer `128`, expected i8 at line 1 column 45",
     "ERR invalid value: integer `128`, expected i8"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"weights\":[]}",
     "ERR invalid type: sequence, expected a map at line 1 column 37",
     "ERR invalid type: sequence, expected a map"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"states\":\"wip\"}",
     "ERR invalid type: string \"wip\", expected a sequence at line 1 column 41",
     "ERR invalid type: string \"wip\", expected a sequence"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"states\":[\"a\",2]}",
     "ERR invalid type: integer `2`, expected a string at line 1 column 42",
     "ERR invalid type: integer `2`, expected a string"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"width\":\"1\"}",
     "ERR invalid type: string \"1\", expected f64 at line 1 column 38",
     "ERR invalid type: string \"1\", expected f64"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Debug\"}",
     "ERR unknown variant `Debug`, expected one of `Info`, `Warn`, `Error` at line 1 column 27",
     "ERR unknown variant `Debug`, expected one of `Info`, `Warn`, `Error`"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"solo\":\"Other\"}",
     "ERR unknown variant `Other`, expected `Only` at line 1 column 41",
     "ERR unknown variant `Other`, expected `Only`"},
    {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"solo\":null}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":0.0,"
     "\"level\":\"Info\",\"solo\":null}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":0.0,"
     "\"level\":\"Info\",\"solo\":null}"},
    {"Plan", "[\"n\"]",
     "ERR invalid length 1, expected struct Plan with 7 elements at line 1 column 5",
     "ERR invalid length 1, expected struct Plan with 7 elements"},
    {"Plan", "[\"n\",null,[],{},1.5,\"Error\"]",
     "ERR invalid length 6, expected struct Plan with 7 elements at line 1 column 28",
     "ERR invalid length 6, expected struct Plan with 7 elements"},
    {"Plan", "[\"n\",null,[],{},1.5,\"Error\",null]",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":1.5,"
     "\"level\":\"Error\",\"solo\":null}",
     "OK "
     "{\"name\":\"n\",\"autoExportIntervalMin\":null,\"states\":[],\"weights\":{},\"width\":1.5,"
     "\"level\":\"Error\",\"solo\":null}"},
    {"Settings", "{\"cards\":[]}", "OK {\"cards\":[]}", "OK {\"cards\":[]}"},
    {"Settings", "[]",
     "ERR invalid length 0, expected struct Settings with 1 element at line 1 column 2",
     "ERR invalid length 0, expected struct Settings with 1 element"},
    {"Settings", "{}", "ERR missing field `cards` at line 1 column 2", "ERR missing field `cards`"},
    {"Settings", "{\"cards\":null}",
     "ERR invalid type: null, expected a sequence at line 1 column 13",
     "ERR invalid type: null, expected a sequence"},
    {"Settings", "[[[\"p\",\"c\"]]]",
     "ERR invalid length 2, expected struct Edge with 3 elements at line 1 column 11",
     "ERR invalid length 2, expected struct Edge with 3 elements"},
    {"Settings",
     "{\"cards\":[{\"parent\":\"p\",\"child\":\"c\",\"rank\":\"r\"},{\"parent\":\"p\"}]}",
     "ERR missing field `child` at line 1 column 62", "ERR missing field `child`"},
    {"Level", "\"Warn\"", "OK \"Warn\"", "OK \"Warn\""},
    {"Level", "{\"Error\":null}", "OK \"Error\"", "OK \"Error\""},
    {"Level", "\"warn\"",
     "ERR unknown variant `warn`, expected one of `Info`, `Warn`, `Error` at line 1 column 6",
     "ERR unknown variant `warn`, expected one of `Info`, `Warn`, `Error`"},
    {"Level", "[]", "ERR invalid type: sequence, expected string or map at line 1 column 0",
     "ERR invalid type: sequence, expected string or map"},
    {"Level", "true", "ERR invalid type: boolean `true`, expected string or map at line 1 column 4",
     "ERR invalid type: boolean `true`, expected string or map"},
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The type and
// input are added to the failure message because all rows share these two checks.
TEST(JsonRecord, ReadsFromTextAndFromValue) {
  for (const auto& c : kRecordCases) {
    const Reader& read = kReaders.at(c.type);
    EXPECT_EQ(read(true, c.input), c.from_text) << c.type << " from text " << c.input;
    // An empty expectation skips the value path; otherwise the row would be compared with a PARSE
    // message.
    if (!c.from_value.empty()) {
      EXPECT_EQ(read(false, c.input), c.from_value) << c.type << " from value " << c.input;
    }
  }
}

// The text reader's verdict without its position.
std::string without_position(std::string text) {
  // Searches from the end because the position is the last thing appended; a quoted input
  // containing the same words earlier in the message would stay intact. Results starting with OK
  // have no such suffix and pass through unchanged.
  const std::size_t at = text.rfind(" at line ");
  if (at != std::string::npos) text.erase(at);
  return text;
}

// An enumeration given a value of the wrong kind is refused in the same words
// whether it is read from text or from a parsed value, wherever it stands.
TEST(JsonRecord, EnumsReadTheSameFromTextAndFromValue) {
  // Covers scalars, sequences, maps with no, one or two keys, wrong payloads and unknown names. No
  // expected texts are listed, since the test only asks the two paths to agree. Some values are
  // valid in one place and refused in another: "blob" fits kind, "Only" fits solo, and null is
  // accepted just for the optional solo.
  const std::vector<std::string> values = {"5",
                                           "-1",
                                           "2.5",
                                           "true",
                                           "false",
                                           "null",
                                           "[]",
                                           "[\"blob\"]",
                                           "{}",
                                           "{\"blob\":null,\"composite\":null}",
                                           "{\"nope\":null,\"blob\":null}",
                                           "{\"blob\":null,\"nope\":1}",
                                           "{\"blob\":5}",
                                           "{\"blob\":true}",
                                           "{\"blob\":[]}",
                                           "{\"blob\":{}}",
                                           "{\"blob\":\"x\"}",
                                           "{\"nope\":null}",
                                           "{\"nope\":5}",
                                           "\"nope\"",
                                           "\"blob\"",
                                           "{\"blob\":null}",
                                           "{ \"Warn\" : null }",
                                           "\"Only\"",
                                           "{\"Only\":null}"};
  // Where an enumeration stands: a required field, a field of three variants,
  // an optional field and a whole document.
  const std::vector<std::pair<std::string, std::string>> places = {
      {"Asset", "{\"id\":\"a\",\"kind\":@}"},
      {"Plan", "{\"name\":\"n\",\"level\":@}"},
      {"Plan", "{\"name\":\"n\",\"level\":\"Info\",\"solo\":@}"},
      {"Level", "@"},
  };
  for (const auto& [type, shape] : places) {
    for (const std::string& value : values) {
      std::string input = shape;
      // Each shape holds exactly one @. Without it find() would return npos and replace() would
      // throw.
      input.replace(input.find('@'), 1, value);
      const Reader& read = kReaders.at(type);
      const std::string from_value = read(false, input);
      // Guards the comparison: an input that is not JSON would give a parser message here and say
      // nothing about enumerations.
      ASSERT_FALSE(from_value.starts_with("PARSE")) << input;
      EXPECT_EQ(without_position(read(true, input)), from_value) << type << " " << input;
    }
  }
}

// Gives an empty string when n is zero or negative.
std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Pins the limit from both sides. The record's own brace is one level, so 126 arrays inside meta
// make 127 levels and pass, while 127 arrays make 128 and fail.
TEST(JsonRecord, NestingLimitCountsTheRecordItself) {
  const std::string head = R"({"id":"a","kind":"blob","meta":)";
  EXPECT_TRUE(from_text<Asset>(head + repeated("[", 126) + repeated("]", 126) + "}").has_value());
  // The head is 31 characters long, so the 127th opening bracket is character 31 + 127 = 158: the
  // error is raised at the bracket that goes too deep.
  EXPECT_EQ(from_text<Asset>(head + repeated("[", 127) + repeated("]", 127) + "}").error(),
            "recursion limit exceeded at line 1 column 158");
  // Skipped members are checked for form but not limited in depth.
  EXPECT_TRUE(from_text<Asset>(R"({"id":"a","kind":"blob","x":)" + repeated("[", 500) +
                               repeated("]", 500) + "}")
                  .has_value());
}

TEST(JsonRecord, WritesFieldsInDeclarationOrder) {
  Asset a;
  a.id = "a1";
  a.kind = Kind::Composite;
  // Putting z before a shows that raw JSON keeps its key order, unlike the std::map in Plan, and
  // 2.0 shows that a float is not shortened to an integer.
  a.meta = parse(R"({"z":1,"a":2.0})").value();
  EXPECT_EQ(to_pretty(to_json(a)),
            "{\n  \"id\": \"a1\",\n  \"is_trashed\": null,\n  \"kind\": \"composite\",\n"
            "  \"meta\": {\n    \"z\": 1,\n    \"a\": 2.0\n  }\n}");
  a.todos.emplace();
  EXPECT_EQ(
      to_compact(to_json(a)),
      R"({"id":"a1","is_trashed":null,"kind":"composite","meta":{"z":1,"a":2.0},"todos":[]})");
  // What the writer gives, the reader takes back unchanged.
  const auto back = from_text<Asset>(to_pretty(to_json(a)));
  // Must stop the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(back.has_value()) << back.error();
  // Compares the JSON forms, as Asset defines no equality operator.
  EXPECT_EQ(to_json(*back), to_json(a));
}

// Checks the lookup in both directions without going through a reader. A name that differs only in
// case yields an empty optional, not an error message.
TEST(JsonRecord, EnumNamesBothWays) {
  EXPECT_EQ(enum_name(Level::Warn), "Warn");
  EXPECT_EQ(enum_from_name<Level>("Error"), Level::Error);
  EXPECT_FALSE(enum_from_name<Level>("error").has_value());
  EXPECT_EQ(enum_names<Level>().size(), 3u);
}

// A type of its own joins through Codec; a refusal after reading the value is
// placed right after it.
struct Upper {
  std::string text;
};

}  // namespace
}  // namespace vp::json

// The enclosing namespaces are closed first because a specialization has to be declared in a scope
// that encloses the primary template, and the unnamed namespace holding Upper does not.
template <>
struct vp::json::Codec<vp::json::Upper> {
  // Accepts A to Z only and stops at the first other character. An empty string passes, as the
  // loop never runs.
  static bool valid(const std::string& s) {
    for (char c : s) {
      if (c < 'A' || c > 'Z') return false;
    }
    return true;
  }
  // The text path: false means the error has been recorded in the reader, so a failed read_string
  // is simply passed on. On a refused value, out.text already holds the rejected text.
  static bool read(TextReader& r, Upper& out) {
    if (!r.read_string(out.text)) return false;
    if (!valid(out.text))
      return r.fail_here(invalid_value(found_string(out.text), "upper-case letters"));
    return true;
  }
  // The value path has no reader to record an error, so the message goes into error. Its wording
  // has to match the overload above, as the two paths are expected to differ only in the position.
  static bool read(const Json& v, Upper& out, std::string& error) {
    // Leaves the check for a string to the existing codec, which receives the same error to fill
    // in.
    if (!Codec<std::string>::read(v, out.text, error)) return false;
    if (!valid(out.text)) {
      error = invalid_value(found_string(out.text), "upper-case letters");
      return false;
    }
    return true;
  }
  static Json write(const Upper& v) { return Json(v.text); }
};

namespace vp::json {
namespace {

// Shows that once a Codec exists, the generic list reader and writer pick it up with no
// description of Upper itself.
TEST(JsonRecord, CustomCodecsTakePartInRecordsAndLists) {
  // On the second line the blank is column 1 and "Cd" with its quotes fills columns 2 to 5, so the
  // refusal stands at column 5, its closing quote.
  EXPECT_EQ(from_text<std::vector<Upper>>("[\"AB\",\n \"Cd\", \"EF\"]").error(),
            "invalid value: string \"Cd\", expected upper-case letters at line 2 column 5");
  EXPECT_EQ(from_value<std::vector<Upper>>(parse(R"(["AB","Cd"])").value()).error(),
            "invalid value: string \"Cd\", expected upper-case letters");
  EXPECT_EQ(to_compact(to_json(*from_text<std::vector<Upper>>(R"(["AB"])"))), R"(["AB"])");
}

// Each failure is wrapped in a prefix naming the argument and the command, followed by the same
// wording the record readers use, without a position.
TEST(JsonArgs, ReadsOneArgumentOfACommand) {
  // The values sit on the edges of the conversions: big is one above the largest u32, 4.0e1 is a
  // whole number in floating notation, and name is present but null, which is a different case
  // from absent.
  const Json args = parse(R"({"charsPerLine":40,"neg":-1,"big":4294967296,"frac":40.5,"exp":4.0e1,
                              "width":300,"name":null,"level":{"Warn":1},"any":null})")
                        .value();
  EXPECT_EQ(*read_arg<std::uint32_t>(args, "cmd_x", "charsPerLine"), 40u);
  EXPECT_EQ(read_arg<std::uint32_t>(args, "cmd_x", "neg").error(),
            "invalid args `neg` for command `cmd_x`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(
      read_arg<std::uint32_t>(args, "cmd_x", "big").error(),
      "invalid args `big` for command `cmd_x`: invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(
      read_arg<std::uint32_t>(args, "cmd_x", "frac").error(),
      "invalid args `frac` for command `cmd_x`: invalid type: floating point `40.5`, expected u32");
  // The notation decides, not the value: 4.0e1 equals 40 but is parsed as floating point, so it is
  // refused for an integer. The opposite direction is allowed, and the integer 300 is read as a
  // double.
  EXPECT_EQ(
      read_arg<std::uint32_t>(args, "cmd_x", "exp").error(),
      "invalid args `exp` for command `cmd_x`: invalid type: floating point `40.0`, expected u32");
  EXPECT_EQ(*read_arg<double>(args, "cmd_x", "width"), 300.0);
  EXPECT_EQ(read_arg<std::string>(args, "cmd_x", "name").error(),
            "invalid args `name` for command `cmd_x`: invalid type: null, expected a string");
  // The requested type decides what null and a missing key mean. An optional turns both into
  // nullopt, whereas a plain string reports a wrong type for null and a missing required key for
  // an absent one.
  EXPECT_EQ(read_arg<std::optional<std::string>>(args, "cmd_x", "name").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<std::string>>(args, "cmd_x", "absent").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::string>(args, "cmd_x", "absent").error(),
            "invalid args `absent` for command `cmd_x`: command cmd_x missing required key absent");
  EXPECT_EQ(
      read_arg<Level>(args, "cmd_x", "level").error(),
      "invalid args `level` for command `cmd_x`: invalid type: integer `1`, expected unit variant");
  // Raw JSON accepts an explicit null as a value, yet the next check shows it still needs the key
  // to be there: it is not treated like an optional.
  EXPECT_TRUE(read_arg<Json>(args, "cmd_x", "any")->is_null());
  EXPECT_EQ(read_arg<Json>(args, "cmd_x", "absent").error(),
            "invalid args `absent` for command `cmd_x`: command cmd_x missing required key absent");
  // Arguments that are not an object hold no key at all.
  EXPECT_EQ(read_arg<std::optional<bool>>(Json::array(), "cmd_y", "flag").value(), std::nullopt);
  EXPECT_EQ(read_arg<bool>(Json(5), "cmd_y", "flag").error(),
            "invalid args `flag` for command `cmd_y`: command cmd_y missing required key flag");
  // Checks just the text built from the command and key, in that order; no arguments are read
  // here.
  EXPECT_EQ(bytes_payload_reason("cmd_y", "flag"),
            "command cmd_y expected a value for key flag but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace vp::json
