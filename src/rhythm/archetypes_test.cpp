/*
 * Checks the tables, their parsing and the stages that use them. The first tests tie the embedded
 * texts to the generator and compare parsed values with its formulas, often to the last digit. The
 * next ones feed broken or empty texts to the parser and look at the log lines and at which
 * library was filled. The rest run the matcher, the smoother and the fit reader on small inputs
 * whose results can be worked out by hand.
 */
#include "rhythm/archetypes.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rhythm/archetype_tables.hpp"

namespace vp::rhythm {
namespace {

// Collects log messages for a test. The writer holds a pointer to this object, so the object must
// outlive it.
struct Logged {
  std::vector<std::string> lines;
  RhythmLogWriter writer() {
    return [this](logging::LogLevel, logging::LogCode code, std::string_view m) {
      EXPECT_EQ(code, logging::LogCode::WrDataLoadFailed);
      lines.emplace_back(m);
    };
  }
};

TEST(Archetypes, EmbeddedTablesAreTheGeneratedOnes) {
  // Compares every byte, so a change to the generator needs the embedded texts to be written
  // again.
  EXPECT_EQ(builtin_archetypes_json(), generate_archetypes_text());
  EXPECT_EQ(builtin_willpower_json(), generate_willpower_text());
  EXPECT_EQ(builtin_archetypes_json().substr(0, 3), "{\r\n");
  EXPECT_EQ(builtin_archetypes_json().find("\n\n"), std::string_view::npos);
}

TEST(Archetypes, BuiltInTablesFollowTheirRules) {
  Logged log;
  ArchetypeLibraries libraries = load_archetype_libraries(log.writer());
  EXPECT_TRUE(log.lines.empty());
  const RhythmLibrary& rhythm = *libraries.rhythm;
  ASSERT_EQ(rhythm.size(), 126u);
  ASSERT_EQ(libraries.willpower->size(), 126u);

  const PersonaProfile& p8 = rhythm.at("persona_008");
  EXPECT_EQ(p8.mu_limit_range.low, 774);
  EXPECT_EQ(p8.cv_limit_range.high, 2.1929632351920954);
  EXPECT_EQ(p8.config.at("unfocused")["step"].get<double>(), 9.600000000000001);
  // These are the rounded results of 0.4 - 0.05 and 0.4 + 0.05, compared exactly on purpose.
  EXPECT_EQ(rhythm.at("synthetic_node_000").cv_limit_range.low, 0.35000000000000003);
  EXPECT_EQ(rhythm.at("synthetic_node_000").cv_limit_range.high, 0.45);
  EXPECT_EQ(rhythm.at("synthetic_node_024").mu_limit_range.low, 175.0);
  EXPECT_EQ(rhythm.at("human_persona_01").profile.at("category"), "至高の創造主型");

  // The loop includes the fixed persona_008, which has to obey the same rules as the drawn ones.
  for (int n = 0; n < 100; ++n) {
    const std::string id = fmt::format("persona_{:03}", n);
    const PersonaProfile& p = rhythm.at(id);
    EXPECT_GE(p.mu_limit_range.low, 204) << id;
    EXPECT_LE(p.mu_limit_range.low, 988) << id;
    EXPECT_EQ(p.mu_limit_range.high - p.mu_limit_range.low, 20) << id;
    EXPECT_EQ(p.mu_limit_range.low, std::floor(p.mu_limit_range.low)) << id;
    // Compared with a tolerance because the ends are rounded doubles; the mean range above holds
    // whole numbers and can be compared exactly.
    EXPECT_NEAR(p.cv_limit_range.high - p.cv_limit_range.low, 0.2, 1e-12) << id;
    EXPECT_GE(p.cv_limit_range.low, 0.9 - 1e-12) << id;
    EXPECT_LE(p.cv_limit_range.low, 2.9 + 1e-12) << id;
    const Json& w = p.config.at("writing");
    const Json& u = p.config.at("unfocused");
    // Exact equality works because the generator does the same multiplication and the JSON text
    // preserves doubles.
    EXPECT_EQ(u["mu_limit"].get<double>(), w["mu_limit"].get<double>() * 1.5) << id;
    EXPECT_EQ(u["decay"].get<double>(), w["decay"].get<double>() * 0.8) << id;
    const double mu = w["mu_limit"].get<double>();
    EXPECT_TRUE(mu == 0.95 || mu == 1.1 || mu == 1.25) << id;
  }

  const D1Archetype& first = libraries.willpower->front().archetype;
  EXPECT_EQ(libraries.willpower->front().id, "wp_001");
  // For the first entry the limit is 60, so alpha is 1 / (40 * 60) and the recovery scale is 0.1 *
  // (60 / 4800).
  EXPECT_EQ(first.config.at("alpha").get<double>(), 0.0004166666666666667);
  EXPECT_EQ(first.config.at("recovery_rate_scale").get<double>(), 0.0012500000000000002);
  EXPECT_EQ(first.fit.endurance, 25);
  EXPECT_EQ(first.fit.stability, 99);
  EXPECT_EQ(first.profile.at("comment"), "Endurance: 60.0min, Recovery: 0.1, Resilience: 0.01");
  const NamedArchetype& last = libraries.willpower->back();
  EXPECT_EQ(last.id, "wp_126");
  // The last entry has the sixth limit, 60 + 36 * 5 = 240, and the largest cross-day value, 0.1,
  // which makes its stability 100 - 10 = 90.
  EXPECT_EQ(last.archetype.fit.w_max_minutes, 240);
  EXPECT_EQ(last.archetype.fit.stability, 90);
  EXPECT_EQ(last.archetype.profile.at("category"), "Endurance");
}

TEST(Archetypes, BrokenTextsAreLoggedAndLeaveTheLibrariesEmpty) {
  // Valid by itself, so a failure below comes from what is put around it or changed in it.
  const std::string persona =
      R"({"mu_limit_range":[1,2],"cv_limit_range":[1,2],"config":{},"profile":{}})";
  // One defect per text: trailing characters, a range of three numbers, a missing profile, a
  // config that is an array, and a repeated member.
  const std::vector<std::string> broken = {
      "{\"a\":" + persona + "} x",
      R"({"a":{"mu_limit_range":[1,2,3],"cv_limit_range":[1,2],"config":{},"profile":{}}})",
      R"({"a":{"mu_limit_range":[1,2],"cv_limit_range":[1,2],"config":{}}})",
      R"({"a":{"mu_limit_range":[1,2],"cv_limit_range":[1,2],"config":[],"profile":{}}})",
      R"({"a":{"mu_limit_range":[1,2],"mu_limit_range":[1,2],"cv_limit_range":[1,2],"config":{},"profile":{}}})",
  };
  for (const auto& text : broken) {
    Logged log;
    ArchetypeLibraries libraries;
    auto parsed = parse_archetypes(libraries, text, builtin_willpower_json(), log.writer());
    ASSERT_FALSE(parsed) << text;
    // The message must tell the position in the text.
    EXPECT_NE(parsed.error().find(" at line "), std::string::npos) << parsed.error();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Failed to parse embedded archetypes.json: " + parsed.error());
    // The willpower text is valid here, yet its library stays empty because parsing stops at the
    // first failure.
    EXPECT_TRUE(libraries.rhythm->empty());
    EXPECT_TRUE(libraries.willpower->empty());
  }
  // Unknown members are skipped.
  ArchetypeLibraries fine;
  // Cutting off the opening brace of the persona lets the two extra members be put in front of its
  // own.
  const std::string extra = R"({"a":{"best_iou":1,"is_synthetic":true,)" + persona.substr(1) + "}";
  EXPECT_TRUE(parse_archetypes(fine, extra, builtin_willpower_json(), {}));
}

TEST(Archetypes, EmptyTables) {
  Logged log;
  ArchetypeLibraries libraries;
  // An empty object parses without error, so this failure comes from the separate check for
  // emptiness.
  auto parsed = parse_archetypes(libraries, "{}", builtin_willpower_json(), log.writer());
  EXPECT_EQ(parsed.error(), "Empty archetypes");
  EXPECT_EQ(log.lines, std::vector<std::string>{"Embedded archetypes are empty"});
  EXPECT_TRUE(libraries.willpower->empty());

  Logged second;
  // Spaces around the object are accepted. The libraries object is used again, and its empty
  // rhythm library is replaced before the second text fails.
  auto no_d1 = parse_archetypes(libraries, builtin_archetypes_json(), " {} ", second.writer());
  EXPECT_EQ(no_d1.error(), "Empty D1 library");
  EXPECT_EQ(second.lines, std::vector<std::string>{"Embedded D1 library is empty"});
  EXPECT_EQ(libraries.rhythm->size(), 126u);
}

// Builds the ranges evenly around the given middles, so a test can state distances directly. The
// threshold of 75 differs from the 60 that the matcher sets, which would reveal it if it were
// blended in.
PersonaProfile persona(double mu_mid, double cv_mid, Json writing, Json unfocused) {
  PersonaProfile p;
  p.mu_limit_range = {mu_mid - 10, mu_mid + 10};
  p.cv_limit_range = {cv_mid - 0.1, cv_mid + 0.1};
  p.config["writing"] = std::move(writing);
  p.config["unfocused"] = std::move(unfocused);
  p.config["status_threshold"] = 75;
  return p;
}

Json section(double mu, double cv, double step, double decay) {
  return Json{{"mu_limit", mu}, {"cv_limit", cv}, {"step", step}, {"decay", decay}};
}

TEST(PersonaMatcher, WeightsFallOffWithDistanceAndBlendTheParameters) {
  RhythmLibrary library;
  library["near"] = persona(400, 0.5, section(1, 2, 10, 4), section(2, 3, 20, 6));
  // 30 ms farther on the mean axis: distance 0.2, weight e^-1 relative.
  library["far"] = persona(430, 0.5, section(3, 4, 30, 8), section(4, 5, 40, 10));
  L1Engine engine;
  engine.baseline_mean = 400;
  engine.baseline_cv = 0.5;
  match_rhythm_archetype(engine, library);
  // Repeats the matcher's arithmetic: the nearest persona has a raw weight of 1, the other e^-1,
  // and the divisor includes the small epsilon.
  const double e = std::exp(-1.0);
  const double near = 1.0 / (1.0 + e + 1e-9);
  const double far = e / (1.0 + e + 1e-9);
  EXPECT_DOUBLE_EQ(engine.persona_weights.at("near"), near);
  EXPECT_DOUBLE_EQ(engine.persona_weights.at("far"), far);
  EXPECT_DOUBLE_EQ(engine.params.writing.mu_limit, near * 1 + far * 3);
  EXPECT_DOUBLE_EQ(engine.params.unfocused.decay, near * 6 + far * 10);
  EXPECT_EQ(engine.params.status_threshold, 60.0);

  // Equal distances, and a writing section that is not an object.
  RhythmLibrary pair;
  // Its writing section is a string, so the engine's defaults, 0.9 for mu_limit and 15 for step,
  // enter the blend in its place.
  pair["a"] = persona(370, 0.5, Json("fast"), section(2, 3, 20, 6));
  pair["b"] = persona(430, 0.5, section(1, 1, 1, 1), section(2, 3, 20, 6));
  match_rhythm_archetype(engine, pair);
  // Both lie 30 ms from the baseline, so each has a raw weight of 1 after the smallest distance is
  // taken off.
  const double half = 1.0 / (2.0 + 1e-9);
  EXPECT_DOUBLE_EQ(engine.persona_weights.at("a"), half);
  EXPECT_DOUBLE_EQ(engine.persona_weights.at("b"), half);
  EXPECT_DOUBLE_EQ(engine.params.writing.mu_limit, half * 0.9 + half * 1);
  EXPECT_DOUBLE_EQ(engine.params.writing.step, half * 15 + half * 1);
}

TEST(PersonaMatcher, RunsRightAfterCalibrationAndEveryFiftiethEvent) {
  RhythmLibrary library;
  library["only"] = persona(300, 0.2, section(1.2, 2.0, 12, 6), section(1.8, 2.4, 9.6, 4.8));
  L1Engine engine;
  engine.add_stage(std::make_unique<MinIntervalFilter>(50));
  engine.add_stage(
      std::make_unique<PersonaMatcher>(std::make_shared<const RhythmLibrary>(std::move(library))));
  // The 101 keystrokes are 300 apart, which is enough to finish calibration and set off the first
  // match.
  for (std::uint64_t i = 0; i <= 100; ++i) engine.process_key_interval(i * 300);
  ASSERT_TRUE(engine.calibrated);
  // A lone persona gets a weight just under 1 because of the epsilon, hence the factor.
  EXPECT_EQ(engine.params.writing.mu_limit, 1.2 * (1.0 / (1.0 + 1e-9)));
  // Event count 1: the matcher stays away even though the parameters changed.
  engine.params.writing.mu_limit = 0.5;
  engine.process_key_interval(101 * 300);
  EXPECT_EQ(engine.params.writing.mu_limit, 0.5);
  // These keystrokes bring the count to 50, where the matcher is due again and replaces the
  // marker.
  for (std::uint64_t i = 102; i <= 150; ++i) engine.process_key_interval(i * 300);
  EXPECT_EQ(engine.event_count, 50u);
  EXPECT_NE(engine.params.writing.mu_limit, 0.5);
}

TEST(WeightSmoother, ConfidentInputIsFollowedSlowly) {
  L1Engine engine;
  WeightSmoother smoother;
  // The first map has no predecessor and comes back unchanged.
  EXPECT_EQ(smoother.refine_weights(engine, {{"a", 1.0}, {"b", 0.0}}),
            (WeightMap{{"a", 1.0}, {"b", 0.0}}));
  const WeightMap out = smoother.refine_weights(engine, {{"a", 0.5}, {"b", 0.5}});
  // The top weight of 0.5 gives a factor of 0.05: a becomes 1.0 * 0.95 + 0.5 * 0.05 = 0.975 and b
  // becomes 0.025.
  const double total = 0.975 + 0.025 + 1e-9;
  EXPECT_DOUBLE_EQ(out.at("a"), 0.975 / total);
  EXPECT_DOUBLE_EQ(out.at("b"), 0.025 / total);
  EXPECT_NEAR(out.at("a") + out.at("b"), 1.0, 1e-8);
  // Factors: 0.4 below 0.2, the slope between.
  smoother.refine_weights(engine, {{"a", 0.1}, {"b", 0.1}});
  smoother.refine_weights(engine, {{"a", 0.3}, {"b", 0.0}});
  // Four calls leave three factors, since the first one records none.
  EXPECT_EQ(smoother.factors(), (std::vector<double>{0.05, 0.4, 0.4 - 1.75 * (0.3 - 0.2)}));
}

TEST(D1Fit, ReadsStatsWithDefaults) {
  // The limit is text instead of a number, so the default of 120 is expected.
  JsonMembers config{{"w_max_minutes", Json("long")}};
  // Covers three cases at once: a value of the wrong type, a usable number, and an endurance that
  // is missing.
  JsonMembers profile{{"stats", Json{{"集中効率", "high"}, {"安定性", 80}}}};
  const D1Fit fit = read_d1_fit(config, profile);
  EXPECT_TRUE(fit.has_stats);
  EXPECT_EQ(fit.concentration, 50);
  EXPECT_EQ(fit.stability, 80);
  EXPECT_EQ(fit.endurance, 50);
  EXPECT_EQ(fit.w_max_minutes, 120);
  // Stats given as an array count as no stats, the same as an absent member.
  EXPECT_FALSE(read_d1_fit({}, {{"stats", Json::array()}}).has_stats);
  EXPECT_FALSE(read_d1_fit({}, {}).has_stats);
}

}  // namespace
}  // namespace vp::rhythm
