/*
 * Checks the table that ties each log code to a number and an identifier, and the readers that
 * turn JSON into a code or a level. The table tests run the lookups by number and by name and
 * probe the numbers that must stay free. The reader tests feed accepted and refused JSON forms and
 * compare the refusal texts. Part of the expected text is built from the table itself, so separate
 * literal checks pin its wording and order. A new code needs the table size, the free ranges and
 * the backtick count updated together.
 */
#include <gtest/gtest.h>

#include <set>

#include "logging/log_code.hpp"
#include "logging/log_json.hpp"

namespace vp::logging {
namespace {

using Json = nlohmann::ordered_json;

TEST(LogCodeTable, NumbersAndIdentifiers) {
  const auto table = log_code_table();
  ASSERT_EQ(table.size(), 111u);  // 109 of the fixed table and two the interface uses
  EXPECT_EQ(table.front().name, "AppBenchmarkReport");
  EXPECT_EQ(log_code_number(table.front().code), 101);
  EXPECT_EQ(table.back().name, "UiError");
  // The strict rise of the numbers below also rules out duplicate numbers. Names have no such
  // order, so this set has to prove them distinct.
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    names.insert(table[i].name);
    EXPECT_EQ(log_code_name(table[i].code), table[i].name);
    EXPECT_EQ(log_code_from_number(log_code_number(table[i].code)), table[i].code);
    if (i > 0) {
      EXPECT_LT(log_code_number(table[i - 1].code), log_code_number(table[i].code));
    }
  }
  EXPECT_EQ(names.size(), table.size());

  // Pins single pairs as literals. The loop above compares the table with itself and would still
  // pass if two names in the middle had swapped places.
  const std::pair<std::uint16_t, std::string_view> known[] = {{999, "UiError"},
                                                              {113, "AppInfo"},
                                                              {510, "ExpNotDesktop"},
                                                              {126, "AppIoError"},
                                                              {125, "AppFolderOpenFailed"},
                                                              {133, "AppSystemStatus"},
                                                              {433, "SaveNodeFailed"},
                                                              {315, "StgLoadConvertFailed"},
                                                              {320, "StgHashLoadFailed"},
                                                              {316, "StgSaveConvertFailed"},
                                                              {607, "UiBinderDeleteAssetFailed"},
                                                              {608, "UiBinderDeleteFailed"},
                                                              {610, "UiAssetRenameFailed"},
                                                              {144, "AppTaskCancelled"},
                                                              {220, "AuthLegalAccepted"},
                                                              {453, "LfcUnlockFailed"},
                                                              {621, "UiPickerRegisterFailed"}};
  for (const auto& [number, name] : known) {
    const auto code = log_code_from_number(number);
    ASSERT_TRUE(code.has_value()) << number;
    EXPECT_EQ(log_code_name(*code), name);
    EXPECT_EQ(log_code_from_name(name), code);
  }
  // The formatter must print the identifier, not the number 433.
  EXPECT_EQ(fmt::format("{}", LogCode::SaveNodeFailed), "SaveNodeFailed");
}

TEST(LogCodeTable, GapsNameNoCode) {
  // Both ends are inclusive. Up to 999 the ranges leave exactly 111 numbers uncovered, for example
  // 101 to 116 and 120 to 126, which equals the table size. The number of a new code must
  // therefore be cut out of its range here.
  const std::pair<std::uint32_t, std::uint32_t> gaps[] = {
      {0, 100},   {117, 119}, {127, 129}, {135, 139}, {145, 219}, {224, 300},
      {317, 319}, {323, 400}, {422, 429}, {436, 439}, {442, 449}, {454, 500},
      {505, 509}, {512, 600}, {609, 609}, {615, 619}, {622, 998}, {1000, 70000}};
  for (const auto& [first, last] : gaps) {
    // The counter has 32 bits because the last range runs past 65535. A lookup that cut its
    // argument to 16 bits would turn 65637 into 101 and find a code.
    for (std::uint32_t n = first; n <= last; ++n) {
      ASSERT_FALSE(log_code_from_number(n).has_value()) << n;
    }
  }
}

// Rebuilds the list of accepted names as the refusal text spells it: each in backticks, joined by
// commas, in table order. New table entries thus enter the expected texts without an edit.
std::string all_identifiers() {
  std::string out = "one of ";
  bool first = true;
  for (const auto& info : log_code_table()) {
    if (!first) out += ", ";
    first = false;
    out += fmt::format("`{}`", info.name);
  }
  return out;
}

TEST(LogCodeReading, AcceptedAndRefusedForms) {
  const std::string unknown_tail = ", expected " + all_identifiers();
  // An empty `error` marks an accepted input. `code` can be empty there too: JSON null is read
  // successfully and yields no code, which is not a refusal.
  struct Case {
    Json input;
    std::optional<LogCode> code;  // when accepted
    std::string error;            // when refused
  };
  // Matching is exact, so another case or a trailing blank is refused. The string "126" is an
  // unknown name, while the integer 126 is already the wrong type.
  const Case cases[] = {
      {"AppIoError", LogCode::AppIoError, ""},
      {Json{{"AppIoError", nullptr}}, LogCode::AppIoError, ""},
      {nullptr, std::nullopt, ""},
      {"appioerror", std::nullopt, "unknown variant `appioerror`" + unknown_tail},
      {"AppIoError ", std::nullopt, "unknown variant `AppIoError `" + unknown_tail},
      {"126", std::nullopt, "unknown variant `126`" + unknown_tail},
      {Json{{"Nope", nullptr}}, std::nullopt, "unknown variant `Nope`" + unknown_tail},
      {126, std::nullopt, "invalid type: integer `126`, expected string or map"},
      {true, std::nullopt, "invalid type: boolean `true`, expected string or map"},
      {Json::array({"AppIoError"}), std::nullopt, "invalid type: sequence, expected string or map"},
      {Json{{"AppIoError", 1}}, std::nullopt, "invalid type: integer `1`, expected unit variant"},
      {Json::object(), std::nullopt, "invalid value: map, expected map with a single key"},
      {Json{{"AppIoError", nullptr}, {"AppInfo", nullptr}}, std::nullopt,
       "invalid value: map, expected map with a single key"},
  };
  for (const auto& c : cases) {
    const auto read = read_log_code(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << c.input.dump() << ": " << read.error();
      EXPECT_EQ(*read, c.code) << c.input.dump();
    } else {
      ASSERT_FALSE(read.has_value()) << c.input.dump();
      EXPECT_EQ(read.error(), c.error) << c.input.dump();
    }
  }
}

TEST(LogCodeReading, TheExpectedListHoldsEveryIdentifierInTableOrder) {
  const auto read = read_log_code("x");
  ASSERT_FALSE(read.has_value());
  const std::string& text = read.error();
  // These fragments are literals, so a reordered table fails here, although the expected list of
  // the test above would follow it.
  EXPECT_NE(text.find("one of `AppBenchmarkReport`, `AppBenchmarkFailed`, "), std::string::npos);
  EXPECT_NE(text.find("`StgLoadConvertFailed`, `StgSaveConvertFailed`, `StgHashLoadFailed`"),
            std::string::npos);
  EXPECT_NE(text.find("`UiBinderDeleteAssetFailed`, `UiBinderDeleteFailed`, `UiAssetRenameFailed`"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("`UiPickerRegisterFailed`, `UiError`"));
  // Two backticks enclose the refused `x` and two enclose each of the 111 identifiers, 2 + 222 =
  // 224 in all, so a missing or doubled name changes the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '`'), 2 + 2 * 111);
}

TEST(LogLevelReading, SeventeenNamesAndTheirRefusals) {
  // Warn has five spellings and the other four levels have three each, 5 + 12 = 17. `WARNING` is
  // not among them, which the refusal below relies on.
  const std::pair<std::string_view, LogLevel> names[] = {
      {"INFO", LogLevel::Info},   {"Info", LogLevel::Info},    {"info", LogLevel::Info},
      {"WARN", LogLevel::Warn},   {"Warn", LogLevel::Warn},    {"Warning", LogLevel::Warn},
      {"warn", LogLevel::Warn},   {"warning", LogLevel::Warn}, {"ERROR", LogLevel::Error},
      {"Error", LogLevel::Error}, {"error", LogLevel::Error},  {"DEBUG", LogLevel::Debug},
      {"Debug", LogLevel::Debug}, {"debug", LogLevel::Debug},  {"TRACE", LogLevel::Trace},
      {"Trace", LogLevel::Trace}, {"trace", LogLevel::Trace}};
  for (const auto& [name, level] : names) {
    EXPECT_EQ(read_log_level(Json(name)), level) << name;
    EXPECT_EQ(read_log_level(Json{{name, nullptr}}), level) << name;
  }
  EXPECT_EQ(read_log_level("WARNING").error(),
            "unknown variant `WARNING`, expected one of `INFO`, `Info`, `info`, `WARN`, `Warn`, "
            "`Warning`, `warn`, `warning`, `ERROR`, `Error`, `error`, `DEBUG`, `Debug`, `debug`, "
            "`TRACE`, `Trace`, `trace`");
  EXPECT_EQ(read_log_level(2).error(), "invalid type: integer `2`, expected string or map");
  EXPECT_EQ(read_log_level(Json{{"info", "x"}}).error(),
            "invalid type: string \"x\", expected unit variant");
}

}  // namespace
}  // namespace vp::logging
