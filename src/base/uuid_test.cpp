/*
 * Checks parsing and creation of ids through the public functions. Failures are compared by their
 * full text, so wording, positions and the order of the checks are all fixed by the table.
 * Successful parses are compared by their bytes or by the text written back. Version 7 ids are
 * tested for layout, for order within one thread and for uniqueness across threads, and version 4
 * ids for their fixed bits.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace vp {
namespace {

struct FailureCase {
  std::string input;
  std::string reason;
};

constexpr std::string_view kCharPrefix =
    "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], "
    "found ";

// The position counts bytes from 1 over the whole input, wrapper included.
std::string bad_char(std::string_view c, int at) {
  return std::string(kCharPrefix) + "`" + std::string(c) + "` at " + std::to_string(at);
}

TEST(ParseUuid, FailureReasons) {
  // Several rows depend on which check comes first. An opening brace without a closing one is not
  // treated as a wrapper, so the brace itself is the invalid character at 1. Upper-case URN fails
  // the same way, because the prefix match is case-sensitive. The row with a five-digit group 3 is
  // 36 characters long, so its length passes and the hyphen at index 24 instead of 23 gives it
  // away. Braces around 32 plain digits are refused, since that form needs hyphens.
  const std::vector<FailureCase> cases = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"abcd", "invalid length: expected length 32 for simple format, found 4"},
      {"67e5504410b1426f9247bb680e5fe0c8a",
       "invalid length: expected length 32 for simple format, found 33"},
      {"x", bad_char("x", 1)},
      {"{}", "invalid group count: expected 5, found 1"},
      {"urn:uuid:", "invalid group count: expected 5, found 1"},
      {"{67e5504410b1426f9247bb680e5fe0c8}", "invalid group count: expected 5, found 1"},
      {"67e55044-10b1-426f-9247", "invalid group count: expected 5, found 4"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8-", "invalid group count: expected 5, found 6"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c",
       "invalid group length in group 4: expected 12, found 11"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8a",
       "invalid group length in group 4: expected 12, found 13"},
      // The last group's length is counted over the whole text, braces included.
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8a}",
       "invalid group length in group 4: expected 12, found 15"},
      {"67e5504-10b1-426f-9247-bb680e5fe0c8",
       "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b11-426f-9247-bb680e5fe0c8",
       "invalid group length in group 1: expected 4, found 5"},
      {"67e55044-10b1-426-9247-bb680e5fe0c8",
       "invalid group length in group 2: expected 4, found 3"},
      {"67e55044-10b1-426f-92471-bb680e5fe0c",
       "invalid group length in group 3: expected 4, found 5"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8", bad_char("{", 1)},
      {"{67e55044-10b1-426f-9247-bb680e5fe0cz}", bad_char("z", 37)},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cg", bad_char("g", 45)},
      {"URN:UUID:67e55044-10b1-426f-9247-bb680e5fe0c8", bad_char("U", 1)},
      {"67e55044 10b1-426f-9247-bb680e5fe0c8", bad_char(" ", 9)},
      {"67e55044-10b1-426f-9247-bb680e5f\xC3\xA9"
       "0c8",
       bad_char("\xC3\xA9", 33)},
      {"\xFF", "non-UTF8 input"},
  };
  for (const auto& c : cases) {
    const auto result = parse_uuid(c.input);
    // Stops here on success, because the next line reads the error.
    ASSERT_FALSE(result.has_value()) << c.input;
    EXPECT_EQ(result.error(), c.reason) << c.input;
  }
}

TEST(ParseUuid, FourFormsReadTheSameId) {
  // Upper and mixed case are included; each form must come back as the same lower-case text.
  const std::vector<std::string> forms = {
      "67E5504410B1426F9247BB680E5FE0C8",       "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10b1-426F-9247-bb680e5fe0c8",
  };
  for (const auto& text : forms) {
    const auto id = parse_uuid(text);
    // The streamed error is evaluated only if the assertion fails, so it is not read from a
    // successful result.
    ASSERT_TRUE(id.has_value()) << text << ": " << id.error();
    EXPECT_EQ(id->to_string(), "67e55044-10b1-426f-9247-bb680e5fe0c8") << text;
    EXPECT_EQ(id->to_simple_string(), "67e5504410b1426f9247bb680e5fe0c8");
  }
}

TEST(ParseUuid, NilIsAccepted) {
  // The parser looks at digits and layout but not at the version or variant bits, so an id of all
  // zeros is a value and not an error.
  for (const std::string text :
       {"00000000000000000000000000000000", "00000000-0000-0000-0000-000000000000"}) {
    const auto id = parse_uuid(text);
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(id->is_nil());
    EXPECT_EQ(*id, Uuid::nil());
  }
}

TEST(NewUuidV7, LayoutAndTimestamp) {
  // Clock readings on both sides of the call bracket the timestamp stored in the id.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const Uuid id = new_uuid_v7();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_EQ(id.version(), 7u);
  // The top two bits must be 10; the other six belong to the counter.
  EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);  // RFC variant
  std::int64_t ms = 0;
  // Rebuilds the 48-bit time from the first six bytes, highest first.
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | id.bytes[i];
  EXPECT_GE(ms, before);
  // One millisecond of slack allows for a timestamp borrowed when the counter runs out.
  EXPECT_LE(ms, after + 1);

  const std::string text = id.to_string();
  ASSERT_EQ(text.size(), 36u);
  // 8 digits, a hyphen, 4 digits and a hyphen come first, so index 14 holds the version digit.
  EXPECT_EQ(text[14], '7');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(text[i], '-');
    } else {
      EXPECT_TRUE((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')) << text;
    }
  }
  const auto back = parse_uuid(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, id);
}

TEST(NewUuidV7, StrictlyIncreasingWithinOneMillisecond) {
  // Far more ids than milliseconds pass, so many share a timestamp.
  Uuid previous = new_uuid_v7();
  for (int i = 0; i < 20000; ++i) {
    const Uuid next = new_uuid_v7();
    ASSERT_LT(previous, next) << previous.to_string() << " then " << next.to_string();
    // The hyphens stand at fixed places and digits sort before lower-case letters, so the text
    // must sort as the bytes do.
    ASSERT_LT(previous.to_string(), next.to_string());
    previous = next;
  }
}

TEST(NewUuidV7, UniqueAndOrderedAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  // The outer vector gets its full size before the threads start and each thread appends to its
  // own inner vector, so the test needs no lock.
  std::vector<std::vector<Uuid>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) made[t].push_back(new_uuid_v7());
    });
  }
  // The lists may be read only after every thread has finished.
  for (auto& th : threads) th.join();
  std::set<Uuid> all;
  for (const auto& list : made) {
    // Order is checked within each thread's list; how the calls of different threads interleaved
    // is not recorded.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
    all.insert(list.begin(), list.end());
  }
  // The set drops duplicates, so it reaches 4 * 5000 = 20000 only if no id was made twice.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(NewUuidV4, RandomVersionFour) {
  const Uuid a = new_uuid_v4();
  const Uuid b = new_uuid_v4();
  EXPECT_EQ(a.version(), 4u);
  EXPECT_EQ(a.bytes[8] & 0xC0, 0x80);
  // Both ids come from the same engine, so this shows that it moves on between calls.
  EXPECT_NE(a, b);
}

TEST(Uuid, HashDistinguishesIds) {
  const Uuid a = *parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  // Differs from the first id in the last digit alone, so the high halves are equal and the hash
  // has to tell the low halves apart.
  const Uuid b = *parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c9");
  EXPECT_NE(std::hash<Uuid>{}(a), std::hash<Uuid>{}(b));
  // Equal ids must hash alike whatever text they were read from, here without hyphens and in upper
  // case.
  EXPECT_EQ(std::hash<Uuid>{}(a),
            std::hash<Uuid>{}(*parse_uuid("67E5504410B1426F9247BB680E5FE0C8")));
}

}  // namespace
}  // namespace vp
