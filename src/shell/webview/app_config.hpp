#pragma once
// The application configuration: fixed at build time (config/app.json is
// compiled in), read once at start-up, never changed. The shell takes the
// main window, the page policy and the scheme from it; the updater its
// endpoint and public key.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vp::shell::webview {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool visible = true;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool focus = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool use_https_scheme = false;
};

struct AssetProtocolConfig {
  bool enable = false;
  std::vector<std::string> scope;
};

struct SecurityConfig {
  std::string csp;
  bool modify_csp = true;
  bool freeze_prototype = false;
  AssetProtocolConfig asset_protocol;
};

struct PackageConfig {
  std::string name;
  std::vector<std::string> authors;
};

struct BuildConfig {
  std::string frontend_dist;
  std::string dev_url;
};

struct BundleConfig {
  std::vector<std::string> icon;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageConfig package;
  std::string scheme;  // the custom scheme of the interface files
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_shell = true;
  BuildConfig build;
  BundleConfig bundle;
  UpdaterConfig updater;

  // The window with this label, or null.
  const WindowConfig* window(std::string_view label) const;
  // "<scheme>://localhost": the origin of the embedded page in the window.
  std::string page_origin() const;
};

// Reads the record. Refused besides what the reader refuses: a version that
// is no semantic version, a development address that is no http(s) address, a
// window list without exactly one "main" window, an updater endpoint that is
// not https.
Result<AppConfig> parse_app_config(std::string_view text);

// Whether the text is a semantic version ("1.2.3", "1.0.0-beta.1+build.5").
bool is_semantic_version(std::string_view text);

}  // namespace vp::shell::webview
