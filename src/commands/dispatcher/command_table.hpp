#pragma once
// The table of every interface command: its name, whether it runs on the
// caller's thread or on the task pool, its parameters in declared order
// (request arguments by key and type, shared states by parameter name) and
// whether it also takes the calling window. The table is fixed when the
// program is built; handlers are attached to its rows by name (dispatcher.hpp).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace vp::commands {

enum class Mode : std::uint8_t { sync, async };

// The JSON forms an argument may take.
enum class ArgType : std::uint8_t {
  text,           // a string
  optional_text,  // a string; null or a missing key is none
  flag,           // true or false
  optional_flag,  // true or false; null or a missing key is none
  u32,            // integer literals only, range-checked
  i32,
  i64,
  u64,
  number,      // any number, read as a 64-bit float
  text_list,   // an array of strings
  byte_list,   // an array of integers 0..255
  u32_list,    // an array of integers 0..2^32-1
  json_value,  // anything, handed on unchanged; the key must be present
  named,       // a record or enumeration in its owner's JSON form
};

// A record or enumeration argument: its word in the table and its reader. A
// type whose owner has not landed has no reader yet; no handler may take it.
struct NamedType {
  std::string_view word;  // "ErrorCode", "list of AppLogEntry"
  bool (*read)(const Json& value, std::string& error) = nullptr;
};

// The shared states commands take, each looked up by its type.
enum class StateKind : std::uint8_t {
  BrokerState,
  FsmManager,
  WritingRhythmManager,
  LogManager,
  ExtensionRunner,
  ExtensionRegistry,
  LifecycleManager,
  ProjectLockManager,
  AppIoLocks,
  ActiveProjectPath,
  ActiveBindId,
  StartupPendingPath,
  RecentProjectsState,
  LangState,
};
inline constexpr std::size_t kStateKindCount = 14;

struct Param {
  enum class Kind : std::uint8_t { argument, state };
  Kind kind = Kind::argument;
  std::string_view key;  // the argument key, or the state's parameter name
  ArgType type = ArgType::text;
  const NamedType* named = nullptr;  // for ArgType::named
  StateKind state = StateKind::BrokerState;
};

constexpr Param arg(std::string_view key, ArgType type) {
  return {Param::Kind::argument, key, type, nullptr, StateKind::BrokerState};
}
constexpr Param arg(std::string_view key, const NamedType& named) {
  return {Param::Kind::argument, key, ArgType::named, &named, StateKind::BrokerState};
}
constexpr Param state(std::string_view name, StateKind kind) {
  return {Param::Kind::state, name, ArgType::text, nullptr, kind};
}

struct CommandSpec {
  std::string_view name;
  Mode mode = Mode::sync;
  std::span<const Param> params;
  bool takes_app = false;  // also takes the calling window's handle
  int subsystem = 0;       // the subsystem that does the work
};

// The rows, grouped by the subsystem that does the work.
std::span<const CommandSpec> command_table() noexcept;

// The row whose name equals `name` byte for byte: no case folding, no
// trimming, no prefixes.
const CommandSpec* find_command(std::string_view name) noexcept;

// The command the dispatcher answers itself, and its reply.
inline constexpr std::string_view kFormatVersionCommand = "cmd_get_supported_format_version";
inline constexpr std::string_view kSupportedFormatVersion = "0.1.0";

// Words for the table's types and states ("32-bit unsigned integer", "BrokerState").
std::string_view arg_type_word(ArgType type) noexcept;
std::string_view state_kind_name(StateKind kind) noexcept;

}  // namespace vp::commands
