#pragma once
// The two built-in tables of the writing-rhythm models, compiled into the
// program: 126 typing-rhythm personas and 126 willpower archetypes. The
// persona matcher retunes the L1 engine towards the personas nearest to the
// writer's baseline; the willpower archetypes are the D1 model's.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "logging/log_code.hpp"
#include "logging/log_level.hpp"
#include "rhythm/l1_engine.hpp"

namespace vp::rhythm {

using JsonMembers = std::map<std::string, Json>;

// [low, high]: an array of exactly two numbers.
struct NumberPair {
  double low = 0.0;
  double high = 0.0;
  double mid() const { return (low + high) / 2.0; }
};

struct PersonaProfile {
  NumberPair mu_limit_range;
  NumberPair cv_limit_range;
  JsonMembers config;
  JsonMembers profile;
};

// The D1 model's reading of an archetype, taken once when it is loaded.
struct D1Fit {
  bool has_stats = false;
  double concentration = 50.0;  // "集中効率"
  double stability = 50.0;      // "安定性"
  double endurance = 50.0;      // "持続力"
  double w_max_minutes = 120.0;
};

struct D1Archetype {
  JsonMembers config;
  JsonMembers profile;
  D1Fit fit;
};

struct NamedArchetype {
  std::string id;
  D1Archetype archetype;
};

using RhythmLibrary = std::unordered_map<std::string, PersonaProfile>;
// In the order of the text; the model does not depend on it.
using WillpowerLibrary = std::vector<NamedArchetype>;

struct ArchetypeLibraries {
  std::shared_ptr<const RhythmLibrary> rhythm = std::make_shared<RhythmLibrary>();
  std::shared_ptr<const WillpowerLibrary> willpower = std::make_shared<WillpowerLibrary>();
};

using RhythmLogWriter = std::function<void(logging::LogLevel, logging::LogCode, std::string_view)>;

// The embedded texts.
std::string_view builtin_archetypes_json();
std::string_view builtin_willpower_json();

// Parses both texts into the libraries; a failure is logged with
// WrDataLoadFailed and returned. A failure in the first text leaves both
// libraries empty, in the second the rhythm library filled.
Status parse_archetypes(ArchetypeLibraries& libraries, std::string_view rhythm_text,
                        std::string_view willpower_text, const RhythmLogWriter& log);
Status parse_builtin_archetypes(ArchetypeLibraries& libraries, const RhythmLogWriter& log);
// The libraries as far as they could be filled.
ArchetypeLibraries load_archetype_libraries(const RhythmLogWriter& log);

// Reads the fit terms of an archetype: stats from the profile, the limit from the config.
D1Fit read_d1_fit(const JsonMembers& config, const JsonMembers& profile);

// Retunes the engine to a blend of the personas nearest to its baseline, right
// after calibration and at every 50th event.
class PersonaMatcher final : public EngineStage {
 public:
  explicit PersonaMatcher(std::shared_ptr<const RhythmLibrary> library)
      : library_(std::move(library)) {}
  void observe(L1Engine& engine, double mean, double cv, std::string_view status) override;

 private:
  std::shared_ptr<const RhythmLibrary> library_;
};

void match_rhythm_archetype(L1Engine& engine, const RhythmLibrary& library);

// Follows a confident weight map slowly and a flat one quickly. Nothing in
// the default pipeline asks it; it is there for stages that produce weights.
class WeightSmoother final : public EngineStage {
 public:
  WeightMap refine_weights(L1Engine& engine, WeightMap weights) override;
  const std::vector<double>& factors() const { return factors_; }

 private:
  std::vector<double> factors_;
  WeightMap previous_;
};

}  // namespace vp::rhythm
