#pragma once
// The first level of the writing-rhythm models: key event times in, a writing
// score and an unfocused score (0 to 100) and the L1 status out. The engine
// first learns the writer's usual interval and spread (calibration), then
// compares a short window of recent intervals with them. A pipeline of stages
// can drop events, smooth the scores and retune the thresholds.
//
// A plain object: no clock, no threads, no I/O. Its owner serialises calls.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vp::rhythm {

struct L1Section {
  double mu_limit = 0.0;
  double cv_limit = 0.0;
  double step = 0.0;
  double decay = 0.0;

  friend bool operator==(const L1Section&, const L1Section&) = default;
};

struct L1Config {
  L1Section writing{0.9, 0.3, 15.0, 3.0};
  L1Section unfocused{1.5, 1.1, 15.0, 3.0};
  double status_threshold = 60.0;

  friend bool operator==(const L1Config&, const L1Config&) = default;
};

// Scores by name ("writing", "unfocused") as the stages see them.
using ScoreMap = std::map<std::string, double, std::less<>>;
using WeightMap = std::unordered_map<std::string, double>;

class L1Engine;

// One stage of the pipeline. Every hook has the behaviour of a stage that
// does not provide it; the engine calls them in list order.
class EngineStage {
 public:
  virtual ~EngineStage() = default;
  virtual bool accept_event(L1Engine&, std::uint64_t /*now*/) { return true; }
  virtual std::optional<std::uint64_t> transform_interval(L1Engine&, std::uint64_t interval) {
    return interval;
  }
  virtual std::pair<double, double> adjust_scores(L1Engine&, double writing, double unfocused) {
    return {writing, unfocused};
  }
  virtual WeightMap refine_weights(L1Engine&, WeightMap weights) { return weights; }
  virtual ScoreMap refine_scores(L1Engine&, ScoreMap scores) { return scores; }
  virtual void observe(L1Engine&, double /*mean*/, double /*cv*/, std::string_view /*status*/) {}
};

inline constexpr std::size_t kHistoryCapacity = 500;
inline constexpr std::size_t kDefaultWindowSize = 15;
inline constexpr std::size_t kCalibrationLength = 100;

class L1Engine {
 public:
  explicit L1Engine(std::size_t window_size = kDefaultWindowSize);

  L1Engine(L1Engine&&) = default;
  L1Engine& operator=(L1Engine&&) = default;

  // One key event at `now` (ms).
  void process_key_interval(std::uint64_t now);
  // The time step: every key runs it, and the owner once a second while idle.
  void advance_engine_time(std::uint64_t now, bool is_key);
  // The baseline from the whole interval history; marks the engine calibrated.
  void recalibrate_baseline();
  // "Searching", "Idle", "Writing", "Unfocused" or "Thinking".
  [[nodiscard]] std::string_view l1_status() const;
  // 100 when calibrated, else history length / calibration length x 100, truncated.
  [[nodiscard]] std::int32_t calibration_progress() const;

  void add_stage(std::unique_ptr<EngineStage> stage) { stages_.push_back(std::move(stage)); }

  std::optional<std::uint64_t> last_key_time;
  std::optional<std::uint64_t> last_tick_time;
  std::deque<std::uint64_t> history;
  std::deque<std::uint64_t> window;
  std::size_t window_size;
  std::size_t calibration_length = kCalibrationLength;
  bool calibrated = false;
  std::uint64_t event_count = 0;
  double baseline_mean = 400.0;
  double baseline_cv = 0.5;
  double writing_score = 0.0;
  double unfocused_score = 0.0;
  L1Config params;
  WeightMap persona_weights;

 private:
  // Runs fn(stage) over the stages with the list detached, so a stage sees
  // the engine but never the list it is part of.
  template <class F>
  void for_each_stage(F&& fn);
  void refine_scores_through_stages();

  std::vector<std::unique_ptr<EngineStage>> stages_;
};

// Drops an event that comes less than `min_interval` ms after the last one.
class MinIntervalFilter final : public EngineStage {
 public:
  explicit MinIntervalFilter(std::uint64_t min_interval = 50) : min_interval_(min_interval) {}
  bool accept_event(L1Engine& engine, std::uint64_t now) override;

 private:
  std::uint64_t min_interval_;
};

// Damps small score changes and lets large ones through: the gain grows with
// the size of the change, from the minimum gain up to 1 for 100 points.
class ScoreSmoother final : public EngineStage {
 public:
  explicit ScoreSmoother(double min_gain = 0.15) : min_gain_(min_gain) {}
  ScoreMap refine_scores(L1Engine& engine, ScoreMap scores) override;

 private:
  double min_gain_;
  ScoreMap previous_;
};

}  // namespace vp::rhythm
