/*
 * Builds the texts of the two built-in tables, typing personas and willpower archetypes, as JSON.
 * The persona side fills plain rows that are drawn, fixed or taken from a grid, then derives
 * classes, stats and a comment from each row while turning it into JSON. One seeded random stream
 * serves both the drawn rows and the shuffle of their order, so adding, removing or moving a draw
 * changes what comes after it. The willpower side uses no randomness. Both end in the same
 * formatter, whose exact bytes matter because a test compares them with the embedded texts.
 */
#include "rhythm/archetype_tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/json.hpp"

namespace vp::rhythm {

namespace {

// The built-in form: two-space indentation, CR LF line ends, no final newline.
std::string built_in_text(const Json& table) {
  const std::string lf = table.dump(2, ' ', false);
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  // JSON escapes a newline inside a string, so a raw '\n' met here is a line break of the layout
  // and values stay untouched.
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Draws with the engine's raw output, so every standard library draws alike.
class Draw {
 public:
  explicit Draw(unsigned seed) : engine_(seed) {}
  // Gives 0 to n - 1; n must not be zero, as it is the divisor.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  // Dividing a 32-bit output by 2^32 gives a value from 0 up to, but not including, 1.
  double unit() { return static_cast<double>(engine_()) / 4294967296.0; }

 private:
  std::mt19937 engine_;
};

Json section(double mu, double cv, double step, double decay) {
  return Json{{"mu_limit", mu}, {"cv_limit", cv}, {"step", step}, {"decay", decay}};
}

Json idle_section() { return Json{{"timeout_ms", 10000}, {"step", 50.0}, {"decay", 10.0}}; }

// One persona before it becomes JSON. The defaults suit the drawn rows; grid nodes replace the
// widths, threshold and sensitivity.
struct PersonaRow {
  std::string id;
  double mu_low = 0;
  double cv_low = 0;
  double mu_width = 20;
  double cv_width = 0.2;
  Json writing;
  Json unfocused;
  double status_threshold = 60.0;
  double sensitivity = 0.5;
  double best_iou = 0;
  bool synthetic = false;
  // Chooses whether the mean range is written as integers or as doubles, which changes the text.
  bool integer_mu = true;
  // Set where the upper end must be an exact double, since cv_low + cv_width may round to another
  // last digit.
  std::optional<double> cv_high;
  std::string category;
};

std::string speed_class(double mu_mid) {
  if (mu_mid < 450) return "高速";
  if (mu_mid < 750) return "中速";
  return "低速";
}

std::string steadiness_class(double cv_mid) { return cv_mid < 2.0 ? "安定" : "変動"; }

// Of the drawn pairs, step 12 with decay 6 gives 持続 and step 18 with decay 12 gives 瞬発; the two
// mixed pairs fall through to バランス.
std::string stamina_class(double step, double decay) {
  if (decay <= 6.0 && step <= 12.0) return "持続";
  if (step >= 18.0 && decay >= 12.0) return "瞬発";
  return "バランス";
}

// Rounds to one decimal, then limits to 0 to 100. A grid node with a mean of 75 ms would score 100
// + 125 / 8 = 115.625 for speed and is held at 100.
double clamp_stat(double v) { return std::clamp(std::round(v * 10.0) / 10.0, 0.0, 100.0); }

// Works from the middle of both ranges: persona_008 has 774 + 10 = 784 ms, so its speed is 100 -
// 584 / 8 = 27. The writing section must already hold step and decay as numbers.
Json persona_profile(const PersonaRow& row) {
  const double mu_mid = row.mu_low + row.mu_width / 2.0;
  const double cv_mid = row.cv_low + row.cv_width / 2.0;
  const double step = row.writing["step"].get<double>();
  const double decay = row.writing["decay"].get<double>();
  const std::string comment =
      fmt::format("打鍵の間隔はおよそ{}ミリ秒で、揺らぎは{}です。{}筆が乗ると一気に書き進めます。",
                  static_cast<int>(mu_mid), cv_mid < 2.0 ? "小さめ" : "大きめ",
                  decay <= 6.0 ? "集中が長く続き、" : "集中の波があり、");
  Json stats = Json::object();
  stats["速度"] = clamp_stat(100.0 - (mu_mid - 200.0) / 8.0);
  stats["精密性"] = clamp_stat(100.0 - cv_mid * 25.0);
  stats["瞬発力"] = clamp_stat(step * 5.0);
  stats["持続力"] = clamp_stat(100.0 - decay * 5.0);
  stats["適応性"] = clamp_stat(row.sensitivity * 100.0);
  // A copy, so that the sensitivity joins raw_params without entering the writing section of the
  // config.
  Json raw = row.writing;
  raw["sensitivity"] = row.sensitivity;
  Json profile = Json::object();
  profile["title"] = row.id + ": " + row.category;
  profile["category"] = row.category;
  profile["comment"] = comment;
  profile["stats"] = stats;
  profile["raw_params"] = raw;
  return profile;
}

Json persona_object(const PersonaRow& row) {
  Json config = Json::object();
  config["writing"] = row.writing;
  config["unfocused"] = row.unfocused;
  config["idle"] = idle_section();
  config["status_threshold"] = row.status_threshold;
  config["adaptive_sensitivity"] = row.sensitivity;
  Json out = Json::object();
  if (row.integer_mu) {
    // The cast cuts off a fraction, so integer_mu suits rows whose lower end is a whole number.
    const auto low = static_cast<std::int64_t>(row.mu_low);
    out["mu_limit_range"] = Json::array({low, low + static_cast<std::int64_t>(row.mu_width)});
  } else {
    out["mu_limit_range"] = Json::array({row.mu_low, row.mu_low + row.mu_width});
  }
  out["cv_limit_range"] =
      Json::array({row.cv_low, row.cv_high.value_or(row.cv_low + row.cv_width)});
  out["config"] = config;
  out["best_iou"] = row.best_iou;
  if (row.synthetic) out["is_synthetic"] = true;
  out["profile"] = persona_profile(row);
  return out;
}

// The draws must keep their order: mean, variation, four section values, then best_iou. The end
// personas 0 and 99 skip the first two draws.
PersonaRow drawn_persona(int n, Draw& draw) {
  static constexpr std::array<double, 3> kMu = {0.95, 1.1, 1.25};
  static constexpr std::array<double, 3> kCv = {1.8, 2.5, 3.2};
  static constexpr std::array<double, 2> kStep = {12.0, 18.0};
  static constexpr std::array<double, 2> kDecay = {6.0, 12.0};
  PersonaRow row;
  row.id = fmt::format("persona_{:03}", n);
  // The ends of the stated ranges are taken by the first and the last persona.
  const std::uint32_t mu_low = n == 0 ? 204 : n == 99 ? 988 : 204 + draw.below(988 - 204 + 1);
  row.mu_low = mu_low;
  row.cv_low = n == 0 ? 0.90 : n == 99 ? 2.90 : 0.90 + 2.0 * draw.unit();
  const double mu = kMu[draw.below(3)];
  const double cv = kCv[draw.below(3)];
  const double step = kStep[draw.below(2)];
  const double decay = kDecay[draw.below(2)];
  row.writing = section(mu, cv, step, decay);
  row.unfocused = section(mu * 1.5, cv * 1.2, step * 0.8, decay * 0.8);
  row.best_iou = 0.5 + 0.05 * draw.below(11);
  // The 10.0 and 0.1 are half the default widths of PersonaRow and must change with them, or the
  // category would be judged off the middle of the range.
  row.category = speed_class(row.mu_low + 10.0) + steadiness_class(row.cv_low + 0.1) +
                 stamina_class(step, decay) + "型";
  return row;
}

// The persona whose values are quoted wherever the table is described.
PersonaRow persona_008() {
  PersonaRow row;
  row.id = "persona_008";
  row.mu_low = 774;
  row.cv_low = 1.9929632351920952;
  row.cv_high = 2.1929632351920954;
  row.writing = section(1.25, 2.5, 12.0, 12.0);
  // The products are left to the compiler because their rounding shows in the text: 12.0 * 0.8 is
  // written as 9.600000000000001.
  row.unfocused = section(1.25 * 1.5, 2.5 * 1.2, 12.0 * 0.8, 12.0 * 0.8);
  row.best_iou = 0.75;
  row.category = "低速安定バランス型";
  return row;
}

PersonaRow human_persona() {
  PersonaRow row;
  row.id = "human_persona_01";
  row.mu_low = 342.19614264919943;
  row.cv_low = 3.767113872801666;
  row.cv_high = 3.9671138728016664;
  row.writing = section(0.95, 1.8, 18.0, 12.0);
  row.unfocused = section(1.425, 2.16, 14.4, 9.6);
  row.best_iou = 0.8235294117647058;
  row.category = "至高の創造主型";
  row.integer_mu = false;
  return row;
}

// Takes n from 0 to 24, reading it as row and column of a 5 by 5 grid: n = 7 gives row 1 and
// column 2, a mean of 100 and a variation of 1.2. A larger n would index past the arrays.
PersonaRow grid_node(int n) {
  static constexpr std::array<double, 5> kMuCentre = {75, 100, 125, 150, 180};
  static constexpr std::array<double, 5> kCvCentre = {0.4, 0.8, 1.2, 1.8, 2.5};
  PersonaRow row;
  row.id = fmt::format("synthetic_node_{:03}", n);
  const double mu = kMuCentre[static_cast<std::size_t>(n / 5)];
  const double cv = kCvCentre[static_cast<std::size_t>(n % 5)];
  row.mu_low = mu - 5.0;
  row.mu_width = 10.0;
  row.cv_low = cv - 0.05;
  // Both ends are taken from the centre to fix their last digits; cv_width is still needed for the
  // midpoint in persona_profile.
  row.cv_high = cv + 0.05;
  row.cv_width = 0.1;
  row.integer_mu = false;
  row.writing = section(0.95, 1.8, 24.0, 8.0);
  row.unfocused = section(1.425, 2.16, 14.4, 4.8);
  row.status_threshold = 65.0;
  row.sensitivity = 0.6;
  row.best_iou = 1.0;
  row.synthetic = true;
  // The speed is fixed because the centres end at 180, far below the limit of 450. The last part
  // is fixed too, as stamina_class would answer バランス for step 24 and decay 8.
  row.category = "高速" + steadiness_class(cv) + "瞬発型";
  return row;
}

}  // namespace

std::string generate_archetypes_text() {
  Draw draw(kPersonaSeed);
  std::vector<PersonaRow> personas;
  for (int n = 0; n < 100; ++n) {
    // Number 8 is drawn as well and then replaced, which keeps the random stream in step for the
    // personas after it.
    PersonaRow drawn = drawn_persona(n, draw);
    personas.push_back(n == 8 ? persona_008() : std::move(drawn));
  }
  // No particular order, except that persona_008 leads.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < personas.size(); ++i) {
    if (i != 8) order.push_back(i);
  }
  // A Fisher-Yates shuffle: the last open place swaps with a random one at or before it, so an
  // entry may also stay where it is.
  for (std::size_t i = order.size(); i > 1; --i) {
    std::swap(order[i - 1], order[draw.below(static_cast<std::uint32_t>(i))]);
  }
  order.insert(order.begin(), 8);

  Json table = Json::object();
  for (std::size_t i : order) {
    PersonaRow& row = personas[i];
    table[row.id] = persona_object(row);
  }
  {
    PersonaRow human = human_persona();
    table[human.id] = persona_object(human);
  }
  for (int n = 0; n < 25; ++n) {
    PersonaRow node = grid_node(n);
    table[node.id] = persona_object(node);
  }
  return built_in_text(table);
}

// The 6 limits, 7 recovery values and 3 cross-day values give 126 entries. The innermost loop
// counts fastest, so the second limit starts at 21 + 1, wp_022.
std::string generate_willpower_text() {
  static constexpr std::array<double, 7> kRecovery = {0.10, 0.25, 0.40, 0.55, 0.70, 0.85, 1.00};
  static constexpr std::array<double, 3> kCrossDay = {0.01, 0.055, 0.1};
  Json table = Json::object();
  int n = 1;
  for (int i = 0; i < 6; ++i) {
    const double w_max = 60.0 + 36.0 * i;
    const char* category = i < 2 ? "Agile" : i < 4 ? "Balance" : "Endurance";
    for (double r : kRecovery) {
      for (double cross : kCrossDay) {
        const std::string id = fmt::format("wp_{:03}", n++);
        Json config = Json::object();
        config["w_max_minutes"] = w_max;
        config["alpha"] = 1.0 / (40.0 * w_max);
        config["decay_rate"] = 1.0 / (10.0 * w_max);
        // The brackets decide the rounding: 0.1 * (60 / 4800) comes out as 0.0012500000000000002,
        // which a test expects to the last digit.
        config["recovery_rate_scale"] = r * (w_max / 4800.0);
        config["cross_day_decay"] = cross;
        config["cognitive_inertia"] = 0.1;
        Json stats = Json::object();
        stats["持続力"] = 25.0 + 15.0 * i;
        stats["回復力"] = 100.0 * r;
        stats["安定性"] = 100.0 - 100.0 * cross;
        stats["集中効率"] = 50.0;
        stats["適応性"] = 50.0;
        Json profile = Json::object();
        profile["title"] = "Willpower Archetype " + id;
        profile["category"] = category;
        // The JSON dump keeps the decimal of a whole double, so a recovery of 1 reads 1.0.
        profile["comment"] = fmt::format("Endurance: {:.1f}min, Recovery: {}, Resilience: {}",
                                         w_max, Json(r).dump(), Json(cross).dump());
        profile["stats"] = stats;
        table[id] = Json{{"config", config}, {"profile", profile}};
      }
    }
  }
  return built_in_text(table);
}

}  // namespace vp::rhythm
