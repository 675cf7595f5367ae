/*
 * Turns the two embedded JSON texts into libraries and uses the persona library to tune the L1
 * engine. Loading reads the persona text first and the willpower text second, logging and
 * returning the first failure. During typing, the matcher measures how far the engine's baseline
 * lies from each persona, turns the distances into weights and blends the personas' parameters
 * into the engine. A separate smoother damps changes between successive weight maps and keeps the
 * previous map as its state.
 */
#include "rhythm/archetypes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/json_reader.hpp"
#include "base/json_record.hpp"

namespace vp::json {

// Reads a pair in two ways, straight from the text or from a parsed value, and both insist on
// exactly two numbers.
template <>
struct Codec<rhythm::NumberPair> {
  static constexpr std::string_view kExpected = "an array of two numbers";
  static bool read(TextReader& r, rhythm::NumberPair& out) {
    if (!r.begin_seq(kExpected)) return false;
    double values[2] = {0.0, 0.0};
    std::size_t count = 0;
    bool ok = true;
    for (;;) {
      const auto next = r.next_element();
      if (next == TextReader::Next::end) break;
      if (next == TextReader::Next::fail) {
        ok = false;
        break;
      }
      double value = 0.0;
      if (!r.read_f64(value)) {
        ok = false;
        break;
      }
      // Further numbers are read and counted but not stored, so the array is not overrun and the
      // message can give the true length, such as 3 for [1,2,3].
      if (count < 2) values[count] = value;
      ++count;
    }
    // The length is judged only when the elements were read without error, so an earlier error is
    // not replaced.
    if (ok && count != 2) {
      ok = r.fail_deferred(fmt::format("invalid length {}, expected {}", count, kExpected));
    }
    out = {values[0], values[1]};
    return r.end_seq(ok);
  }
  // Leaves the output untouched on failure, unlike the text reader above, which assigns it in
  // either case.
  static bool read(const Json& v, rhythm::NumberPair& out, std::string& error) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
      error = fmt::format("invalid value, expected {}", kExpected);
      return false;
    }
    out = {v[0].get<double>(), v[1].get<double>()};
    return true;
  }
  static Json write(const rhythm::NumberPair& v) { return Json::array({v.low, v.high}); }
};

template <>
struct Record<rhythm::PersonaProfile> {
  static constexpr std::string_view name = "PersonaProfile";
  static constexpr auto fields =
      std::tuple{field("mu_limit_range", &rhythm::PersonaProfile::mu_limit_range),
                 field("cv_limit_range", &rhythm::PersonaProfile::cv_limit_range),
                 field("config", &rhythm::PersonaProfile::config),
                 field("profile", &rhythm::PersonaProfile::profile)};
};

// The fit is not part of the text; parse_willpower fills it in after reading.
template <>
struct Record<rhythm::D1Archetype> {
  static constexpr std::string_view name = "D1Archetype";
  static constexpr auto fields = std::tuple{field("config", &rhythm::D1Archetype::config),
                                            field("profile", &rhythm::D1Archetype::profile)};
};

}  // namespace vp::json

namespace vp::rhythm {

namespace {

// How fast a weight drops with distance: a persona 0.2 farther away than the nearest gets e^-1 of
// its weight.
constexpr double kDistanceSharpness = 5.0;
// Keeps the divisors above zero when the weights add up to nothing; the price is a sum slightly
// below 1.
constexpr double kWeightEpsilon = 0.000000001;

// Calling an empty std::function throws, so a caller may pass none and go without the log.
void log_error(const RhythmLogWriter& log, std::string_view message) {
  if (log) log(logging::LogLevel::Error, logging::LogCode::WrDataLoadFailed, message);
}

// A value of the wrong type counts as missing, so a string in place of a number gives the
// fallback.
double number_or(const Json& value, double fallback) {
  return value.is_number() ? value.get<double>() : fallback;
}

double member_number(const Json& object, std::string_view key, double fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it == object.end() ? fallback : number_or(*it, fallback);
}

// The willpower text keeps its order: an object read member by member.
Result<WillpowerLibrary> parse_willpower(std::string_view text) {
  // The ordered map stores its entries in the order they are inserted, where std::map would sort
  // them by id.
  auto parsed = json::from_text<nlohmann::ordered_map<std::string, D1Archetype>>(text);
  if (!parsed) return fail(parsed.error());
  WillpowerLibrary out;
  out.reserve(parsed->size());
  for (auto& [id, archetype] : *parsed) {
    // Must come before the move in the next statement, which empties the config and profile.
    archetype.fit = read_d1_fit(archetype.config, archetype.profile);
    out.push_back({id, std::move(archetype)});
  }
  return out;
}

}  // namespace

// Stats that are absent or not an object leave has_stats false and the three terms at 50. The
// limit is read independently of them.
D1Fit read_d1_fit(const JsonMembers& config, const JsonMembers& profile) {
  D1Fit fit;
  if (auto stats = profile.find("stats"); stats != profile.end() && stats->second.is_object()) {
    fit.has_stats = true;
    fit.concentration = member_number(stats->second, "集中効率", 50.0);
    fit.stability = member_number(stats->second, "安定性", 50.0);
    fit.endurance = member_number(stats->second, "持続力", 50.0);
  }
  if (auto limit = config.find("w_max_minutes"); limit != config.end()) {
    fit.w_max_minutes = number_or(limit->second, 120.0);
  }
  return fit;
}

Status parse_archetypes(ArchetypeLibraries& libraries, std::string_view rhythm_text,
                        std::string_view willpower_text, const RhythmLogWriter& log) {
  auto rhythm = json::from_text<RhythmLibrary>(rhythm_text);
  if (!rhythm) {
    log_error(log, "Failed to parse embedded archetypes.json: " + rhythm.error());
    return fail(rhythm.error());
  }
  // Stored before the check for emptiness, so an empty table replaces an earlier library, while a
  // parse error leaves the earlier one in place.
  libraries.rhythm = std::make_shared<const RhythmLibrary>(std::move(*rhythm));
  if (libraries.rhythm->empty()) {
    log_error(log, "Embedded archetypes are empty");
    return fail("Empty archetypes");
  }
  auto willpower = parse_willpower(willpower_text);
  if (!willpower) {
    log_error(log, "Failed to parse embedded l2_willpower_archetypes.json: " + willpower.error());
    return fail(willpower.error());
  }
  libraries.willpower = std::make_shared<const WillpowerLibrary>(std::move(*willpower));
  if (libraries.willpower->empty()) {
    log_error(log, "Embedded D1 library is empty");
    return fail("Empty D1 library");
  }
  return {};
}

Status parse_builtin_archetypes(ArchetypeLibraries& libraries, const RhythmLogWriter& log) {
  return parse_archetypes(libraries, builtin_archetypes_json(), builtin_willpower_json(), log);
}

// The status can be dropped because the failure is already logged. Both pointers start out at
// empty libraries, so callers get non-null ones even then.
ArchetypeLibraries load_archetype_libraries(const RhythmLogWriter& log) {
  ArchetypeLibraries libraries;
  (void)parse_builtin_archetypes(libraries, log);
  return libraries;
}

void PersonaMatcher::observe(L1Engine& engine, double, double, std::string_view) {
  // The second condition covers the first match after calibration; once that has stored weights,
  // only the count triggers another.
  const bool due =
      engine.event_count % 50 == 0 || (engine.calibrated && engine.persona_weights.empty());
  if (!due || !library_ || library_->empty()) return;
  match_rhythm_archetype(engine, *library_);
}

void match_rhythm_archetype(L1Engine& engine, const RhythmLibrary& library) {
  std::vector<std::pair<const std::string*, double>> distances;
  distances.reserve(library.size());
  double dmin = std::numeric_limits<double>::infinity();
  for (const auto& [id, persona] : library) {
    // The scales make the two axes comparable: a gap of 0.8 in variation counts as much as one of
    // 150 in the mean.
    const double dc = (engine.baseline_cv - persona.cv_limit_range.mid()) / 0.8;
    const double dm = (engine.baseline_mean - persona.mu_limit_range.mid()) / 150.0;
    const double d = std::sqrt(dc * dc + dm * dm);
    if (!std::isnan(d)) dmin = std::min(dmin, d);
    distances.emplace_back(&id, d);
  }
  double sum = 0.0;
  for (auto& [id, d] : distances) {
    // Measuring from the smallest distance gives the nearest persona a raw weight of 1, so the sum
    // does not shrink to zero when the baseline is far from the whole library. NaN distances end
    // up with weight 0.
    double raw = std::exp(-kDistanceSharpness * (d - dmin));
    if (std::isnan(raw)) raw = 0.0;
    d = raw;
    sum += raw;
  }
  WeightMap weights;
  weights.reserve(distances.size());
  double total = 0.0;
  for (const auto& [id, raw] : distances) {
    double w = raw / (sum + kWeightEpsilon);
    if (std::isnan(w)) w = 0.0;
    weights.emplace(*id, w);
    total += w;
  }
  // Stored before the check below, so the weights are replaced even when they are too small to
  // change the parameters.
  engine.persona_weights = std::move(weights);
  if (total < 0.001) return;

  const L1Config defaults;
  // Places 0 to 3 are for writing and 4 to 7 for unfocused, in the member order used to assign the
  // sections below.
  double sums[8] = {};
  for (const auto& [id, w] : engine.persona_weights) {
    const auto& config = library.at(id).config;
    auto writing = config.find("writing");
    auto unfocused = config.find("unfocused");
    // A persona lacking either section adds nothing to the sums but keeps its weight in the map.
    if (config.empty() || writing == config.end() || unfocused == config.end()) continue;
    const auto add = [&](int at, const Json& section, const L1Section& fallback) {
      // A missing or non-numeric member is blended in with the engine's default value, so the
      // persona's share is not lost.
      sums[at + 0] += w * member_number(section, "mu_limit", fallback.mu_limit);
      sums[at + 1] += w * member_number(section, "cv_limit", fallback.cv_limit);
      sums[at + 2] += w * member_number(section, "step", fallback.step);
      sums[at + 3] += w * member_number(section, "decay", fallback.decay);
    };
    add(0, writing->second, defaults.writing);
    add(4, unfocused->second, defaults.unfocused);
  }
  engine.params.writing = {sums[0], sums[1], sums[2], sums[3]};
  engine.params.unfocused = {sums[4], sums[5], sums[6], sums[7]};
  // A fixed value; the personas' own status_threshold is not blended.
  engine.params.status_threshold = 60.0;
}

WeightMap WeightSmoother::refine_weights(L1Engine&, WeightMap weights) {
  // With nothing to compare, the map passes through unchanged and becomes the new reference. An
  // empty map thus resets the smoother, and no factor is recorded.
  if (weights.empty() || previous_.empty()) {
    previous_ = weights;
    return weights;
  }
  double top = 0.0;
  for (const auto& [name, v] : weights) {
    if (!std::isnan(v)) top = std::max(top, v);
  }
  // The line joins both ends without a jump: 0.4 at a top weight of 0.2, 0.225 at 0.3 and 0.05 at
  // 0.4.
  const double f = top > 0.4 ? 0.05 : top < 0.2 ? 0.4 : 0.4 - 1.75 * (top - 0.2);
  factors_.push_back(f);
  if (factors_.size() > 10) factors_.erase(factors_.begin());
  WeightMap smoothed;
  double total = kWeightEpsilon;
  for (const auto& [name, v] : weights) {
    auto it = previous_.find(name);
    // A new name rises from 0, while a name absent from the new map is dropped, since the loop
    // visits the new names.
    const double before = it == previous_.end() ? 0.0 : it->second;
    const double s = before * (1.0 - f) + v * f;
    smoothed.emplace(name, s);
    total += s;
  }
  for (auto& [name, s] : smoothed) s /= total;
  previous_ = smoothed;
  return smoothed;
}

}  // namespace vp::rhythm
