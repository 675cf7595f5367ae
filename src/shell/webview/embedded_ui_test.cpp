// The table the build generated from the real interface.

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/webview/app_config.hpp"
#include "shell/webview/embedded_files.hpp"
#include "shell/webview/serving.hpp"

namespace vp::shell::webview {
namespace {

bool is_script(std::string_view path) { return path.ends_with(".js"); }

// Each entry is unpacked in full and measured against the size recorded beside it. The ASSERT on
// the result has to come first, since an error result has no bytes to measure.
TEST(EmbeddedUi, EveryFileDecompressesToItsPlainSize) {
  const EmbeddedAssets& assets = embedded_ui();
  ASSERT_FALSE(assets.files.empty());
  for (const EmbeddedFile& file : assets.files) {
    auto plain = decompress(file);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(plain->size(), file.plain_size) << file.path;
  }
}

// Paths are ordered by plain character comparison, so "/app-icon.svg" has to stand before
// "/index.html".
TEST(EmbeddedUi, TableIsSortedAndHoldsThePage) {
  const EmbeddedAssets& assets = embedded_ui();
  EXPECT_TRUE(std::is_sorted(assets.files.begin(), assets.files.end(),
                             [](const auto& a, const auto& b) { return a.path < b.path; }));
  EXPECT_NE(assets.find("/index.html"), nullptr);
  EXPECT_NE(assets.find("/app-icon.svg"), nullptr);
}

// The hashes are computed again from the bodies as served, in table order, and compared as one
// list. A missing, extra, stale or reordered hash therefore fails the test.
TEST(EmbeddedUi, EachScriptHashIsTheDigestOfTheServedScript) {
  const EmbeddedAssets& assets = embedded_ui();
  std::vector<std::string> expected;
  for (const EmbeddedFile& file : assets.files) {
    if (!is_script(file.path)) continue;
    auto served = serve_embedded(assets, file.path, {});
    ASSERT_TRUE(served.has_value()) << served.error();
    EXPECT_EQ(served->content_type, "text/javascript");
    expected.push_back(script_hash(served->body));
  }
  // Without this check a table with no scripts would compare two empty lists and pass.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(std::vector<std::string>(assets.script_hashes.begin(), assets.script_hashes.end()),
            expected);
}

TEST(EmbeddedUi, InlineScriptHashesMatchThePageAndTheServedPolicy) {
  const EmbeddedAssets& assets = embedded_ui();
  auto config = parse_app_config(embedded_text("app.json"));
  ASSERT_TRUE(config.has_value()) << config.error();
  auto page = serve_embedded(assets, "/", {config->security.csp, config->page_origin()});
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->content_type, "text/html");

  // The page is asked for as "/", while its hashes are filed under "/index.html", so this also
  // ties the two names to the same page.
  const auto scripts = inline_scripts(page->body);
  ASSERT_EQ(scripts.size(), 1u) << "the page's early error handler";
  const auto page_hashes = assets.hashes_of_page("/index.html");
  ASSERT_EQ(page_hashes.size(), 1u);
  EXPECT_EQ(page_hashes[0], script_hash(scripts[0]));

  ASSERT_FALSE(page->headers.empty());
  EXPECT_EQ(page->headers[0].first, "Content-Security-Policy");
  const std::string& policy = page->headers[0].second;
  // The configured policy must come through unchanged at the front of the header.
  EXPECT_TRUE(policy.starts_with(config->security.csp)) << policy;
  EXPECT_NE(policy.find(" script-src 'self' "), std::string::npos) << policy;
  for (std::string_view hash : assets.script_hashes) {
    EXPECT_NE(policy.find(hash), std::string::npos) << hash;
  }
  EXPECT_NE(policy.find(page_hashes[0]), std::string::npos);
}

}  // namespace
}  // namespace vp::shell::webview
