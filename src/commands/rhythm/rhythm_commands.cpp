#include "commands/rhythm/rhythm_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "logging/log_code.hpp"
#include "logging/log_level.hpp"
#include "rhythm/chunk_recording.hpp"
#include "rhythm/rhythm_manager.hpp"
#include "workflow/fsm_manager.hpp"

namespace vp::commands {

namespace {

using rhythm::WritingRhythmManager;

// A batch's presses are a fraction of a second old when it leaves the page;
// an older age is a stalled page, and its presses count as this long ago.
constexpr std::uint32_t kMaxKeyAgeMs = 60'000;

void emit_to_windows(const CommandContext& c, WritingRhythmManager& manager, std::string_view event,
                     const Json& payload) {
  if (c.app().events) {
    (void)c.app().events->emit(event, payload);
  } else {
    manager.emit(event, payload);
  }
}

// Keys count only while the text view is open; elsewhere the refusal is
// logged and the caller, told nothing, sees the live status stay put.
bool text_view_open(std::string_view command, CommandContext& c, WritingRhythmManager& manager) {
  const std::string editor =
      c.state<workflow::FsmManager>().get_fsm_state_name("editor").value_or("");
  if (editor == "Text") return true;
  if (manager.log()) {
    manager.log()(logging::LogLevel::Warn, logging::LogCode::AppSystemStatus,
                  fmt::format("{} ignored: Current editor state is editor:{} (expected: Text)",
                              command, editor));
  }
  return false;
}

void emit_key_events(const CommandContext& c, WritingRhythmManager& manager, std::int64_t count) {
  const rhythm::RhythmStatus status = manager.build_rhythm_status();
  const auto chunk = manager.active_chunk();
  emit_to_windows(c, manager, "wr-key-event", Json(count));
  emit_to_windows(c, manager, "wr-status-update", rhythm::serialize_rhythm_status(status));
  if (chunk) emit_to_windows(c, manager, "wr-chunk-update", rhythm::serialize_active_chunk(*chunk));
}

Result<Json> wr_push_key(const CommandArgs& a, CommandContext& c) {
  auto project = a.get<std::string>("projectId");
  auto count = a.get<std::int32_t>("count");
  if (!project) return fail(project.error());
  if (!count) return fail(count.error());
  if (*count > rhythm::kMaxKeysPerCall) return fail(too_many_keys("wr_push_key", *count));
  auto& manager = c.state<WritingRhythmManager>();
  const std::int64_t now = manager.now_ms();
  if (!text_view_open("wr_push_key", c, manager)) return Json(nullptr);
  const auto at = static_cast<std::uint64_t>(now < 0 ? 0 : now);
  for (std::int32_t i = 0; i < *count; ++i) manager.push_key_event(*project, at, now);
  emit_key_events(c, manager, *count);
  return Json(nullptr);
}

// The page's presses of a short while in one call, each as its age when the
// call left, so that the engine still sees every interval between presses.
// Ages are read against the core's clock: the page's clock never reaches it.
Result<Json> wr_push_keys(const CommandArgs& a, CommandContext& c) {
  auto project = a.get<std::string>("projectId");
  auto ages = a.get<std::vector<std::uint32_t>>("agesMs");
  if (!project) return fail(project.error());
  if (!ages) return fail(ages.error());
  const auto count = static_cast<long long>(ages->size());
  if (count > rhythm::kMaxKeysPerCall) return fail(too_many_keys("wr_push_keys", count));
  auto& manager = c.state<WritingRhythmManager>();
  const std::int64_t now = std::max<std::int64_t>(manager.now_ms(), 0);
  if (!text_view_open("wr_push_keys", c, manager)) return Json(nullptr);
  std::vector<std::int64_t> times;
  times.reserve(ages->size());
  for (const std::uint32_t age : *ages) {
    times.push_back(std::max<std::int64_t>(now - std::min(age, kMaxKeyAgeMs), 0));
  }
  manager.push_key_events(*project, times);
  emit_key_events(c, manager, count);
  return Json(nullptr);
}

Result<Json> wr_push_event(const CommandArgs& a, CommandContext& c) {
  auto project = a.get<std::string>("projectId");
  auto ms = a.get<std::uint64_t>("ms");
  auto timestamp = a.get<std::int64_t>("timestamp");
  if (!project) return fail(project.error());
  if (!ms) return fail(ms.error());
  if (!timestamp) return fail(timestamp.error());
  c.state<WritingRhythmManager>().push_key_event(*project, *ms, *timestamp);
  return Json(nullptr);
}

Result<Json> wr_init_project(const CommandArgs& a, CommandContext& c) {
  auto project = a.get<std::string>("projectId");
  if (!project) return fail(project.error());
  if (auto started = c.state<WritingRhythmManager>().init_project(*project); !started) {
    return fail(started.error());
  }
  return Json(nullptr);
}

Result<json::Reply> wr_get_history(const CommandArgs& a, CommandContext& c) {
  auto project = a.get<std::string>("projectId");
  auto start = a.get<std::int64_t>("startTs");
  auto end = a.get<std::int64_t>("endTs");
  if (!project) return fail(project.error());
  if (!start) return fail(start.error());
  if (!end) return fail(end.error());
  std::shared_ptr<rhythm::StatsPool> pool = c.state<WritingRhythmManager>().db_pool.get();
  if (!pool) return fail("Database not initialized");
  // By column: a month of minutes as an array of objects was a 15 MB reply
  // that repeated every key in each of its 43,200 objects. Written as text at
  // once: as a tree the month's 734,400 values cost more to build, write and
  // free than to read.
  auto text = rhythm::write_chunk_columns_of(*pool, *project, *start, *end);
  if (!text) return fail(std::move(text.error()));
  return json::Reply::written(std::move(*text));
}

Result<Json> wr_flush(const CommandArgs& a, CommandContext& c) {
  auto project = a.get<std::string>("projectId");
  if (!project) return fail(project.error());
  if (auto flushed = c.state<WritingRhythmManager>().flush_active_chunk(*project); !flushed) {
    return fail(flushed.error());
  }
  return Json(nullptr);
}

Result<Json> wr_reset(const CommandArgs&, CommandContext& c) {
  c.state<WritingRhythmManager>().reset_rhythm_engine();
  return Json(nullptr);
}

Result<Json> wr_get_status(const CommandArgs&, CommandContext& c) {
  return rhythm::serialize_rhythm_status(c.state<WritingRhythmManager>().build_rhythm_status());
}

}  // namespace

std::string too_many_keys(std::string_view command, long long count) {
  return fmt::format("{} refused: {} key presses in one call are more than the limit of {}",
                     command, count, rhythm::kMaxKeysPerCall);
}

Status register_rhythm_commands(Dispatcher& dispatcher) {
  const std::pair<std::string_view, CommandHandlerFn> handlers[] = {
      {"wr_push_key", &wr_push_key},     {"wr_push_keys", &wr_push_keys},
      {"wr_push_event", &wr_push_event}, {"wr_init_project", &wr_init_project},
      {"wr_flush", &wr_flush},           {"wr_reset", &wr_reset},
      {"wr_get_status", &wr_get_status},
  };
  for (const auto& [name, handler] : handlers) {
    if (auto added = dispatcher.add(name, handler); !added) return added;
  }
  return dispatcher.add_written("wr_get_history", &wr_get_history);
}

}  // namespace vp::commands
