/*
 * Connects the statistics queries to the command dispatcher. Registration walks a table of names
 * and body functions and wraps each body in a handler that finds the pool, sets up an argument
 * reader and calls the body. A body reads its arguments, stops if any read failed, runs one query
 * and turns the result into JSON. The clock and log writer are shared by the handlers and do not
 * change after registration.
 */
#include "commands/stats/stats_commands.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/time.hpp"
#include "logging/log_manager.hpp"
#include "stats/achievements.hpp"
#include "stats/activity_queries.hpp"
#include "stats/export_history.hpp"
#include "stats/replies.hpp"
#include "stats/sessions.hpp"

namespace vp::commands {
namespace {

using rhythm::StatsPool;

// Built once at registration and shared as const. The bodies call both functions without checking
// them, so neither may be empty.
struct Deps {
  StatsClock clock;
  rhythm::DbLogWriter log;
};

// A bare int64 result, such as the id of an opened session, becomes a JSON number directly; other
// result types go through json::to_json. Errors pass on with their text unchanged.
template <class T>
Result<Json> reply(Result<T> result) {
  if (!result) return fail(std::move(result.error()));
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return Json(*result);
  } else {
    return json::to_json(*result);
  }
}

// The arguments of a row, read by key; the dispatcher has checked them, so a
// failure here is a row that does not declare the key.
struct Args {
  // Borrowed from the dispatcher's call, so a reader must not outlive the handler that made it.
  const CommandArgs& args;
  std::optional<std::string> error;

  // Keeps the first error only and lets reading go on, so a body can fetch its keys in a row and
  // check once. If fromMs and toMs both fail, the message is the one for fromMs.
  template <class T>
  T get(std::string_view key) {
    auto value = args.get<T>(key);
    if (value) return std::move(*value);
    if (!error) error = std::move(value.error());
    // A placeholder that must not reach a query; the bodies test error before they use what they
    // read.
    return T{};
  }
};

using Body = Result<Json> (*)(StatsPool&, Args&, const Deps&);

Result<Json> aggregate(StatsPool& pool, Args& a, const Deps& deps) {
  auto project = a.get<std::string>("projectId");
  if (a.error) return fail(*a.error);
  return reply(stats::aggregate_stats(pool, project, deps.clock(), deps.log));
}

Result<Json> daily(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  auto from = a.get<std::int64_t>("fromMs");
  auto to = a.get<std::int64_t>("toMs");
  if (a.error) return fail(*a.error);
  return reply(stats::daily_stats(pool, project, from, to));
}

Result<Json> hourly(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  auto day = a.get<std::int64_t>("dayStartMs");
  if (a.error) return fail(*a.error);
  return reply(stats::hourly_stats(pool, project, day));
}

Result<Json> minute(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  auto hour = a.get<std::int64_t>("hourStartMs");
  if (a.error) return fail(*a.error);
  return reply(stats::minute_stats(pool, project, hour));
}

Result<Json> timeline(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  auto from = a.get<std::int64_t>("fromMs");
  auto to = a.get<std::int64_t>("toMs");
  // The only optional argument here: a call may leave step out or pass null.
  auto step = a.get<std::optional<std::string>>("step");
  if (a.error) return fail(*a.error);
  return reply(stats::timeline_stats(pool, project, from, to, step));
}

Result<Json> open_session(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  auto start = a.get<std::int64_t>("startTs");
  if (a.error) return fail(*a.error);
  return reply(stats::open_session(pool, project, start));
}

Result<Json> close_session(StatsPool& pool, Args& a, const Deps&) {
  auto session = a.get<std::int64_t>("sessionId");
  auto end = a.get<std::int64_t>("endTs");
  auto focus = a.get<std::int32_t>("focusSecs");
  if (a.error) return fail(*a.error);
  // Success carries no value, so this body skips reply() and answers with an empty Json, which the
  // page receives as null.
  auto closed = stats::close_session(pool, session, end, focus);
  if (!closed) return fail(std::move(closed.error()));
  return Json();
}

Result<Json> close_unclosed(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  if (a.error) return fail(*a.error);
  return reply(stats::close_unclosed_sessions(pool, project));
}

Result<Json> recalculate(StatsPool& pool, Args& a, const Deps& deps) {
  auto project = a.get<std::string>("projectId");
  if (a.error) return fail(*a.error);
  return reply(stats::recalculate_achievements(pool, project, deps.clock()));
}

Result<Json> summary(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  if (a.error) return fail(*a.error);
  return reply(stats::achievements_summary(pool, project));
}

Result<Json> export_counts(StatsPool& pool, Args& a, const Deps&) {
  auto project = a.get<std::string>("projectId");
  auto from = a.get<std::int64_t>("fromMs");
  auto to = a.get<std::int64_t>("toMs");
  if (a.error) return fail(*a.error);
  return reply(stats::export_stats(pool, project, from, to));
}

// Looks the manager up for each message, so one installed after registration is still used. While
// there is none, the message is dropped.
void process_log(logging::LogLevel level, logging::LogCode code, std::string_view message) {
  if (logging::LogManager* manager = logging::global_log_manager_if_set()) {
    manager->write_log(level, logging::LogOrigin::Core, logging::log_code_number(code),
                       logging::log_code_name(code), message);
  }
}

}  // namespace

Status register_stats_commands(Dispatcher& dispatcher, StatsPoolFor pool_for, StatsClock clock,
                               rhythm::DbLogWriter log) {
  // Defaults go in before Deps is built, because calling an empty std::function throws.
  if (!clock) clock = [] { return unix_millis(); };
  if (!log) log = process_log;
  auto deps = std::make_shared<const Deps>(Deps{std::move(clock), std::move(log)});
  const std::pair<std::string_view, Body> entries[] = {
      {"get_wr_aggregate_stats", &aggregate},
      {"get_wr_daily_stats", &daily},
      {"get_wr_hourly_stats", &hourly},
      {"get_wr_minute_stats", &minute},
      {"get_wr_o1_stats", &timeline},
      {"open_wr_session", &open_session},
      {"close_wr_session", &close_session},
      {"close_unclosed_wr_sessions", &close_unclosed},
      {"recalculate_achievements", &recalculate},
      {"get_wr_achievements_summary", &summary},
      {"get_wr_export_stats", &export_counts},
  };
  for (const auto& [name, body] : entries) {
    auto added = dispatcher.add(
        name,
        [pool_for, deps, body](const CommandArgs& args, CommandContext& context) -> Result<Json> {
          // The lookup is made on every call, so the commands can be registered before the
          // database is open. The local shared pointer keeps the pool alive until the body
          // returns.
          auto pool = pool_for(context);
          if (!pool) return fail(std::string(kDatabaseNotInitialized));
          Args reader{args, std::nullopt};
          return body(*pool, reader, *deps);
        });
    // Stops at the first refusal; commands added earlier in the loop stay registered.
    if (!added) return added;
  }
  return {};
}

}  // namespace vp::commands
