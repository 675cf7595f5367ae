/*
 * Turns key times into intervals, learns a baseline from them, and then moves two scores up or
 * down by comparing a short window with that baseline. A key passes the accept stages, the time
 * step, the interval transforms and the score rules in that order, and can drop out on the way.
 * Idle time moves the same scores through the time step alone. Stages get the engine itself, so
 * they can read and change its public state between steps.
 */
#include "rhythm/l1_engine.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vp::rhythm {

namespace {

constexpr double kEpsilon = 0.000001;
constexpr std::uint64_t kBaselineUpdateEvery = 50;
constexpr std::size_t kBaselineUpdateSpan = 200;
constexpr std::size_t kMinWindowToScore = 5;
constexpr double kIdleScore = 99.0;

struct MeanCv {
  double mean = 0.0;
  double cv = 0.0;
};

// The range must not be empty, since the sums are divided by its length. The spread is the
// population deviation over the mean; kEpsilon keeps the division defined when the intervals are
// all zero.
template <class It>
MeanCv mean_cv(It first, It last) {
  const auto n = static_cast<double>(std::distance(first, last));
  double sum = 0.0;
  for (It it = first; it != last; ++it) sum += static_cast<double>(*it);
  const double mean = sum / n;
  double squares = 0.0;
  for (It it = first; it != last; ++it) {
    const double d = static_cast<double>(*it) - mean;
    squares += d * d;
  }
  return {mean, std::sqrt(squares / n) / (mean + kEpsilon)};
}

// A score that a stage leaves out of the map, or turns into NaN, falls back to 0 instead of
// keeping its old value.
double read_score(const ScoreMap& scores, std::string_view name) {
  auto it = scores.find(name);
  if (it == scores.end() || std::isnan(it->second)) return 0.0;
  return it->second;
}

}  // namespace

L1Engine::L1Engine(std::size_t size) : window_size(size) {}

template <class F>
void L1Engine::for_each_stage(F&& fn) {
  // A stage that calls back into the engine finds an empty list here, so the stages cannot recurse
  // into each other.
  auto stages = std::move(stages_);
  stages_.clear();
  for (auto& stage : stages) {
    if (!fn(*stage)) break;
  }
  // Stages never add stages, so the detached list goes back whole.
  stages_ = std::move(stages);
}

void L1Engine::refine_scores_through_stages() {
  ScoreMap scores{{"writing", writing_score}, {"unfocused", unfocused_score}};
  for_each_stage([&](EngineStage& stage) {
    scores = stage.refine_scores(*this, std::move(scores));
    return true;
  });
  writing_score = read_score(scores, "writing");
  unfocused_score = read_score(scores, "unfocused");
}

void L1Engine::process_key_interval(std::uint64_t now) {
  // Dropped keys are counted too, so the count is one of events and not of stored intervals.
  ++event_count;
  if (!last_key_time) {
    last_key_time = now;
    last_tick_time = now;
    return;
  }
  bool accepted = true;
  for_each_stage([&](EngineStage& stage) {
    accepted = stage.accept_event(*this, now);
    return accepted;
  });
  if (!accepted) {
    // A dropped key still becomes the reference for the next gap, but it skips the time step and
    // leaves last_tick_time alone.
    last_key_time = now;
    return;
  }
  advance_engine_time(now, true);

  // The subtraction is unsigned and needs now to be no earlier than the last key; a
  // MinIntervalFilter with a positive minimum drops earlier events before this point.
  std::optional<std::uint64_t> interval = now - *last_key_time;
  // Set before the transforms, so the next interval starts at this key even if a stage discards
  // the current one.
  last_key_time = now;
  for_each_stage([&](EngineStage& stage) {
    interval = stage.transform_interval(*this, *interval);
    return interval.has_value();
  });
  if (!interval) return;

  if (history.size() >= kHistoryCapacity) history.pop_front();
  history.push_back(*interval);

  if (!calibrated) {
    // The key that completes calibration is not scored; scoring starts with the next one.
    if (history.size() >= calibration_length) recalibrate_baseline();
    return;
  }

  if (event_count % kBaselineUpdateEvery == 0) {
    const std::size_t span = std::min(history.size(), kBaselineUpdateSpan);
    const MeanCv recent = mean_cv(history.end() - static_cast<std::ptrdiff_t>(span), history.end());
    // The baseline drifts slowly towards recent typing: 200 with a recent mean of 300 becomes 215.
    baseline_mean = 0.85 * baseline_mean + 0.15 * recent.mean;
    baseline_cv = 0.85 * baseline_cv + 0.15 * recent.cv;
  }

  if (window.size() >= window_size) window.pop_front();
  window.push_back(*interval);
  if (window.size() < kMinWindowToScore) return;

  const MeanCv w = mean_cv(window.begin(), window.end());
  const double t = w.mean;
  const double c = w.cv;
  const double b = baseline_mean;
  const L1Config& p = params;
  // With the default limits and a baseline of 400, typing is fast below a mean of 360 and slow
  // above 600. In between, both scores decay by 3.
  if (t < p.writing.mu_limit * b && c < p.writing.cv_limit) {
    writing_score = std::min(100.0, writing_score + p.writing.step);
    unfocused_score = std::max(0.0, unfocused_score - 20.0);
  } else {
    writing_score = std::max(0.0, writing_score - p.writing.decay);
  }
  if (t > p.unfocused.mu_limit * b || c > p.unfocused.cv_limit) {
    // This tests the writing score after the rule above has changed it, so a strong writing score
    // shields against the unfocused rise until it has worn down below the threshold.
    if (writing_score < p.status_threshold) {
      unfocused_score = std::min(100.0, unfocused_score + p.unfocused.step);
    }
    writing_score = std::max(0.0, writing_score - 10.0);
  } else {
    unfocused_score = std::max(0.0, unfocused_score - p.unfocused.decay);
  }

  // The time step has already run these stages once for this key, so a stage with memory, such as
  // ScoreSmoother, advances twice per scored key. The adjustments that follow are not smoothed
  // here.
  refine_scores_through_stages();
  for_each_stage([&](EngineStage& stage) {
    std::tie(writing_score, unfocused_score) =
        stage.adjust_scores(*this, writing_score, unfocused_score);
    return true;
  });
  // Taken once before the loop, so the observers get the same status even if one of them changes
  // the scores.
  const std::string status(l1_status());
  for_each_stage([&](EngineStage& stage) {
    stage.observe(*this, t, c, status);
    return true;
  });
}

void L1Engine::advance_engine_time(std::uint64_t now, bool is_key) {
  if (!last_tick_time) {
    last_tick_time = now;
    return;
  }
  const std::uint64_t previous = *last_tick_time;
  last_tick_time = now;
  if (is_key) {
    // A key takes off a fixed amount, however long the pause before it was.
    unfocused_score = std::max(0.0, unfocused_score - 2.0 * params.unfocused.decay);
  } else {
    // A clock that steps back counts as zero seconds. At the default step of 15, seven idle
    // seconds without stages lift the unfocused score from 0 to the cap, past the "Idle" limit.
    const double seconds = now > previous ? static_cast<double>(now - previous) / 1000.0 : 0.0;
    unfocused_score = std::min(100.0, unfocused_score + params.unfocused.step * seconds);
    writing_score = std::max(0.0, writing_score - params.writing.decay * seconds);
  }
  refine_scores_through_stages();
}

void L1Engine::recalibrate_baseline() {
  if (history.empty()) return;
  const MeanCv all = mean_cv(history.begin(), history.end());
  baseline_mean = all.mean;
  baseline_cv = all.cv;
  window.clear();
  const std::size_t keep = std::min(window_size, history.size());
  // Seeding the window from the history lets scoring resume at once instead of waiting for five
  // fresh intervals.
  window.assign(history.end() - static_cast<std::ptrdiff_t>(keep), history.end());
  calibrated = true;
  event_count = 0;
  const std::string status(l1_status());
  for_each_stage([&](EngineStage& stage) {
    stage.observe(*this, baseline_mean, baseline_cv, status);
    return true;
  });
}

std::string_view L1Engine::l1_status() const {
  if (!calibrated) return "Searching";
  if (unfocused_score >= kIdleScore) return "Idle";
  const bool writing = writing_score >= params.status_threshold;
  const bool unfocused = unfocused_score >= params.status_threshold;
  if (writing && unfocused) return unfocused_score > writing_score ? "Unfocused" : "Writing";
  if (writing) return "Writing";
  if (unfocused) return "Unfocused";
  return "Thinking";
}

std::int32_t L1Engine::calibration_progress() const {
  if (calibrated) return 100;
  // Dividing before multiplying matters: 29 of 100 gives slightly under 29 and truncates to 28,
  // which the tests expect.
  const double progress =
      static_cast<double>(history.size()) / static_cast<double>(calibration_length) * 100.0;
  return static_cast<std::int32_t>(progress);
}

bool MinIntervalFilter::accept_event(L1Engine& engine, std::uint64_t now) {
  if (!engine.last_key_time) return true;
  const std::uint64_t last = *engine.last_key_time;
  const std::uint64_t gap = now > last ? now - last : 0;
  return gap >= min_interval_;
}

ScoreMap ScoreSmoother::refine_scores(L1Engine&, ScoreMap scores) {
  if (previous_.empty()) {
    previous_ = scores;
    return scores;
  }
  ScoreMap out;
  for (const auto& [name, m] : scores) {
    auto it = previous_.find(name);
    const double b = it == previous_.end() ? m : it->second;
    // A move from 40 to 60 has a gain of 0.15 + 0.85 x 0.2 = 0.32 by default and lands on 46.4.
    const double gain = min_gain_ + (1.0 - min_gain_) * std::abs(m - b) / 100.0;
    out.emplace(name, b + gain * (m - b));
  }
  // The smoothed values, not the raw ones, are the next reference, and names absent from this call
  // are forgotten.
  previous_ = out;
  return out;
}

}  // namespace vp::rhythm
