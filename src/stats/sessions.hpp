#pragma once
// Writing sessions: the spans during which a project is open. The uptime of
// the aggregate statistics sums their lengths.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "rhythm/statistics_db.hpp"

namespace vp::stats {

// Creates an open session starting at `start_ts` and answers its id; the
// project's row is created when it has none (created at `start_ts`).
Result<std::int64_t> open_session(rhythm::StatsPool& pool, std::string_view project_id,
                                  std::int64_t start_ts);

// Sets the session's end and adds `focus_secs` to its focus time. An id that
// names no session is an error and changes nothing.
Status close_session(rhythm::StatsPool& pool, std::int64_t session_id, std::int64_t end_ts,
                     std::int32_t focus_secs);

// Ends every session of the project still open (left by a loader that never
// closed it, or by a run that ended abruptly) at its last recorded activity:
// the latest writing chunk of the project from the session's start on, else
// its start. Answers how many were closed.
Result<std::int64_t> close_unclosed_sessions(rhythm::StatsPool& pool, std::string_view project_id);

}  // namespace vp::stats
