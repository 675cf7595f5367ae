/*
 * Reads the application configuration from JSON text and refuses values that break the shell's
 * rules. The Record specialisations pair JSON keys with struct members, and nested parts such as
 * the windows have specialisations of their own. parse_app_config hands the text to the JSON
 * reader first, then checks the version, development address, main window, update endpoints and
 * scheme in that order. The first failure ends it, so a caller gets either a config that passed
 * all of these or one message.
 */
#include "shell/webview/app_config.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/json_kit.hpp"

namespace vp::shell::webview {
using vp::json::field;
}

// The string in each field is the key in the JSON and the pointer is where its value goes, so
// renaming a member leaves the file format alone, while changing a string does not. These
// specialisations must stay ahead of parse_app_config, since a template has to be specialised
// before its first use instantiates it.
template <>
struct vp::json::Record<vp::shell::webview::WindowConfig> {
  using W = vp::shell::webview::WindowConfig;
  static constexpr std::string_view name = "WindowConfig";
  static constexpr auto fields =
      std::tuple{field("label", &W::label),
                 field("url", &W::url),
                 field("title", &W::title),
                 field("width", &W::width).defaulted(),
                 field("height", &W::height).defaulted(),
                 field("minWidth", &W::min_width).defaulted(),
                 field("minHeight", &W::min_height).defaulted(),
                 field("visible", &W::visible).defaulted(),
                 field("create", &W::create).defaulted(),
                 field("center", &W::center).defaulted(),
                 field("resizable", &W::resizable).defaulted(),
                 field("maximizable", &W::maximizable).defaulted(),
                 field("minimizable", &W::minimizable).defaulted(),
                 field("closable", &W::closable).defaulted(),
                 field("decorations", &W::decorations).defaulted(),
                 field("focus", &W::focus).defaulted(),
                 field("fullscreen", &W::fullscreen).defaulted(),
                 field("maximized", &W::maximized).defaulted(),
                 field("dragDropEnabled", &W::drag_drop_enabled).defaulted(),
                 field("zoomHotkeysEnabled", &W::zoom_hotkeys_enabled).defaulted(),
                 field("useHttpsScheme", &W::use_https_scheme).defaulted()};
};

template <>
struct vp::json::Record<vp::shell::webview::AssetProtocolConfig> {
  using A = vp::shell::webview::AssetProtocolConfig;
  static constexpr std::string_view name = "AssetProtocolConfig";
  static constexpr auto fields =
      std::tuple{field("enable", &A::enable).defaulted(), field("scope", &A::scope).defaulted()};
};

template <>
struct vp::json::Record<vp::shell::webview::SecurityConfig> {
  using S = vp::shell::webview::SecurityConfig;
  static constexpr std::string_view name = "SecurityConfig";
  static constexpr auto fields =
      std::tuple{field("csp", &S::csp), field("modifyCsp", &S::modify_csp).defaulted(),
                 field("freezePrototype", &S::freeze_prototype).defaulted(),
                 field("assetProtocol", &S::asset_protocol).defaulted()};
};

template <>
struct vp::json::Record<vp::shell::webview::PackageConfig> {
  using P = vp::shell::webview::PackageConfig;
  static constexpr std::string_view name = "PackageConfig";
  static constexpr auto fields =
      std::tuple{field("name", &P::name), field("authors", &P::authors).defaulted()};
};

template <>
struct vp::json::Record<vp::shell::webview::BuildConfig> {
  using B = vp::shell::webview::BuildConfig;
  static constexpr std::string_view name = "BuildConfig";
  static constexpr auto fields = std::tuple{field("frontendDist", &B::frontend_dist),
                                            field("devUrl", &B::dev_url).defaulted()};
};

template <>
struct vp::json::Record<vp::shell::webview::BundleConfig> {
  using B = vp::shell::webview::BundleConfig;
  static constexpr std::string_view name = "BundleConfig";
  static constexpr auto fields = std::tuple{field("icon", &B::icon).defaulted()};
};

template <>
struct vp::json::Record<vp::shell::webview::UpdaterConfig> {
  using U = vp::shell::webview::UpdaterConfig;
  static constexpr std::string_view name = "UpdaterConfig";
  static constexpr auto fields =
      std::tuple{field("endpoints", &U::endpoints), field("pubkey", &U::pubkey)};
};

template <>
struct vp::json::Record<vp::shell::webview::AppConfig> {
  using C = vp::shell::webview::AppConfig;
  static constexpr std::string_view name = "AppConfig";
  static constexpr auto fields =
      std::tuple{field("productName", &C::product_name),
                 field("version", &C::version),
                 field("identifier", &C::identifier),
                 field("package", &C::package),
                 field("scheme", &C::scheme),
                 field("windows", &C::windows),
                 field("security", &C::security),
                 field("withGlobalShell", &C::with_global_shell).defaulted(),
                 field("build", &C::build),
                 field("bundle", &C::bundle).defaulted(),
                 field("updater", &C::updater)};
};

namespace vp::shell::webview {

namespace {

// Accepts a run of digits without a leading zero: `0` and `10` pass, `01` does not. The empty test
// has to come first, because all_of is true for an empty range and front() needs at least one
// character.
bool numeric_identifier(std::string_view part) {
  if (part.empty()) return false;
  if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return part.size() == 1 || part.front() != '0';
}

// Splits the text at its dots and checks each piece for letters, digits and hyphens. `beta.1`
// gives `beta` from 0 to the dot at 4, then `1` from 5 to the end. Both callers pass what follows
// a `+` or `-`, so an empty text means a bare mark, as in `1.2.3-`.
bool dotted_identifiers(std::string_view text, bool numbers_without_zeros) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    // With no dot left, npos as the length takes the whole remainder. After a trailing dot, start
    // equals the size, which substr allows, and the empty part is refused.
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    const bool all_digits =
        std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Only all-digit parts face the leading-zero rule: as a pre-release `01` is refused while `0a`
    // passes, and as a build part `01` passes too.
    if (numbers_without_zeros && all_digits && !numeric_identifier(part)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// instead of failing.
bool starts_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

}  // namespace

// Peels the build part off the end, then the pre-release, and counts the numbers left, which must
// be three. `1.0.0-rc-1+x` yields build `x`, pre-release `rc-1` and core `1.0.0`. The `+` must be
// cut first, since a build part may hold hyphens: in `1.0.0+a-b` a search for `-` would otherwise
// split inside it.
bool is_semantic_version(std::string_view text) {
  std::string_view core = text;
  std::string_view build;
  std::string_view pre;
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (!dotted_identifiers(build, false)) return false;
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (!dotted_identifiers(pre, true)) return false;
  }
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = core.find('.', start);
    if (!numeric_identifier(
            core.substr(start, dot == std::string_view::npos ? dot : dot - start))) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 3;
}

// The pointer leads into the windows vector, so it holds only while this config lives and the
// vector is not resized or replaced.
const WindowConfig* AppConfig::window(std::string_view label) const {
  for (const WindowConfig& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

std::string AppConfig::page_origin() const { return scheme + "://localhost"; }

Result<AppConfig> parse_app_config(std::string_view text) {
  auto config = json::from_text<AppConfig>(text);
  if (!config) return fail("Invalid application configuration: " + config.error());
  if (!is_semantic_version(config->version)) {
    return fail(
        fmt::format("Invalid application configuration: the version `{}` is no semantic "
                    "version",
                    config->version));
  }
  const std::string& dev = config->build.dev_url;
  if (!dev.empty() && !starts_with(dev, "http://") && !starts_with(dev, "https://")) {
    return fail(fmt::format(
        "Invalid application configuration: the development address `{}` is no valid address",
        dev));
  }
  if (config->window("main") == nullptr) {
    return fail("Invalid application configuration: no window is labelled `main`");
  }
  for (const std::string& endpoint : config->updater.endpoints) {
    if (!starts_with(endpoint, "https://")) {
      return fail(fmt::format(
          "Invalid application configuration: the update address `{}` is not https", endpoint));
    }
  }
  // page_origin uses the scheme without a check of its own, so it is limited here to lower-case
  // letters and digits. Emptiness needs a separate test, as all_of is true for an empty string.
  if (config->scheme.empty() ||
      !std::all_of(config->scheme.begin(), config->scheme.end(),
                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); })) {
    return fail(fmt::format("Invalid application configuration: the scheme `{}` is no scheme name",
                            config->scheme));
  }
  return config;
}

}  // namespace vp::shell::webview
