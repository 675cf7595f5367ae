/*
 * Checks the configuration compiled into the program and the rules parse_app_config applies to it.
 * The first two tests read the embedded app.json and compare its values; the third edits one value
 * of that same text at a time and expects a refusal. The last tries version strings directly,
 * without a configuration. The expected values are tied to the embedded record, so changing that
 * record can mean changing them too.
 */
#include "shell/webview/app_config.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "shell/webview/embedded_files.hpp"

namespace vp::shell::webview {
namespace {

TEST(AppConfig, CompiledInRecordHoldsTheConfiguredValues) {
  auto config = parse_app_config(embedded_text("app.json"));
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->product_name, "Virako Pennwick");
  EXPECT_EQ(config->version, "0.0.1");
  EXPECT_EQ(config->package.name, "virako-pennwick");
  ASSERT_EQ(config->windows.size(), 1u);
  const WindowConfig* main = config->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Virako Pennwick");
  EXPECT_EQ(main->width, 1280);
  EXPECT_EQ(main->height, 720);
  EXPECT_EQ(main->min_width, 800);
  EXPECT_EQ(main->min_height, 600);
  EXPECT_FALSE(main->visible);
  EXPECT_FALSE(main->zoom_hotkeys_enabled);
  EXPECT_EQ(config->page_origin(), "vp://localhost");
  EXPECT_EQ(config->security.csp,
            "default-src 'self' vp://localhost 'unsafe-inline'; connect-src 'self'; img-src "
            "'self' asset: https: data:; frame-src https://www.youtube-nocookie.com "
            "https://www.youtube.com https://player.vimeo.com https://www.loom.com "
            "https://www.figma.com https://open.spotify.com https://embed.music.apple.com "
            "https://player.twitch.tv https://embed.nicovideo.jp https://www.tiktok.com;");
  EXPECT_TRUE(config->security.asset_protocol.enable);
}

TEST(AppConfig, UpdaterSettingsNameAnHttpsEndpointAndAMinisignKey) {
  auto config = parse_app_config(embedded_text("app.json"));
  ASSERT_TRUE(config.has_value());
  ASSERT_EQ(config->updater.endpoints.size(), 1u);
  const std::string& endpoint = config->updater.endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_NE(endpoint.find("/updater/"), std::string::npos);
  EXPECT_TRUE(endpoint.ends_with("/{{target}}-{{arch}}.json"));

  const std::string& key = config->updater.pubkey;
  ASSERT_EQ(key.size(), 152u);
  // Base64 turns 4 characters into at most 3 bytes, so 152 characters give at most 114 and a
  // buffer of the key's own size is enough; resize then drops the unused tail.
  std::string file(key.size(), '\0');
  std::size_t size = 0;
  ASSERT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), key.data(),
                        key.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  file.resize(size);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key "));
  // One newline ends the comment line, the other the line with the key itself.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
}

TEST(AppConfig, RefusesBrokenRecords) {
  const std::string good(embedded_text("app.json"));
  // Works on a fresh copy each time, so the edits do not add up. The text to replace must occur in
  // app.json exactly as spelled, spaces included, and only its first occurrence changes.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    return parse_app_config(text);
  };
  struct Case {
    std::string_view from, to, error;
  };
  // Each case breaks a single value of a record that otherwise parses, so the refusal can be put
  // down to that value. An empty error marks the endpoint case, whose message quotes the full
  // address; only its ending is compared.
  const Case cases[] = {
      {"\"version\": \"0.0.1\"", "\"version\": \"0.1\"",
       "Invalid application configuration: the version `0.1` is no semantic version"},
      {"\"devUrl\": \"http://localhost:1420/\"", "\"devUrl\": \"localhost\"",
       "Invalid application configuration: the development address `localhost` is no valid "
       "address"},
      {"\"label\": \"main\"", "\"label\": \"other\"",
       "Invalid application configuration: no window is labelled `main`"},
      {"\"https://updates.", "\"http://updates.", ""},
      {"\"scheme\": \"vp\"", "\"scheme\": \"v p\"",
       "Invalid application configuration: the scheme `v p` is no scheme name"},
  };
  for (const Case& c : cases) {
    auto config = with(c.from, c.to);
    ASSERT_FALSE(config.has_value()) << c.to;
    if (!c.error.empty())
      EXPECT_EQ(config.error(), c.error);
    else
      EXPECT_TRUE(config.error().ends_with("is not https")) << config.error();
  }
  // The reader stops at the wrong type before the later checks run. After the brace, the 13
  // characters of the quoted key, the colon and the space, the `1` is character 17.
  auto truncated = parse_app_config("{\"productName\": 1}");
  ASSERT_FALSE(truncated.has_value());
  EXPECT_EQ(truncated.error(),
            "Invalid application configuration: invalid type: integer `1`, expected a string at "
            "line 1 column 17");
}

TEST(AppConfig, SemanticVersions) {
  for (std::string_view good :
       {"0.0.1", "1.2.3", "10.20.30", "1.0.0-beta.1", "1.0.0+build.5", "1.0.0-rc-1+x"}) {
    EXPECT_TRUE(is_semantic_version(good)) << good;
  }
  // Among these, `1.2.3-` and `1.2.3+` have an empty suffix, `1..3` an empty core part, and
  // `1.2.3-01` a numeric pre-release part with a leading zero.
  for (std::string_view bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01",
                               "1.2.3+", "v1.2.3", "1..3"}) {
    EXPECT_FALSE(is_semantic_version(bad)) << bad;
  }
}

}  // namespace
}  // namespace vp::shell::webview
