/*
 * Tests serving against small tables of embedded files built in memory. Table compresses each text
 * with Brotli and hands out an EmbeddedAssets that points into its own storage, so a Table has to
 * outlive the assets taken from it. Most tests start from sample(), call serve_embedded() and
 * compare the path, type, headers or body. Others build broken tables to pin the error texts, and
 * the last two check how inline scripts are found and hashed.
 */
#include "shell/webview/serving.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

namespace vp::shell::webview {
namespace {

// A small table built in the test, compressed the way the build tool does.
class Table {
 public:
  void add(std::string_view path, std::string_view plain) {
    // files_ keeps pointers into these strings. A deque leaves its elements in place when it grows
    // at the end; a vector would move them and leave the earlier entries dangling.
    std::string& out =
        stored_.emplace_back(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
    std::size_t size = out.size();
    // `size` goes in as the room available and comes back as the length written, to which the
    // string is then cut.
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    paths_.emplace_back(path);
    // The plain size is recorded beside the stream, because decompress() checks its result against
    // it.
    files_.push_back({paths_.back(),
                      {reinterpret_cast<const unsigned char*>(out.data()), out.size()},
                      plain.size()});
  }
  EmbeddedAssets assets() const { return {files_, script_hashes_, pages_}; }

  std::vector<std::string_view> script_hashes_ = {"'sha256-AAA='", "'sha256-BBB='"};
  std::vector<std::string_view> index_hashes_ = {"'sha256-III='"};
  // Must stay below index_hashes_: members are initialised in the order they are declared, and
  // this one reads that one.
  std::vector<PageHashes> pages_ = {{"/index.html", index_hashes_}};

 private:
  std::deque<std::string> stored_;
  std::deque<std::string> paths_;
  std::vector<EmbeddedFile> files_;
};

// `/docs.html` and `/guide/index.html` are there for the lookups that add an ending. Returning the
// table by value is fine, since a move keeps the stored strings where they are; the entries of a
// copy would still point into the original.
Table sample() {
  Table t;  // in path order, as the tool writes it
  t.add("/app-icon.svg", "<svg/>");
  t.add("/assets/index-A1.js", "console.log(1)");
  t.add("/assets/index-B2.css", "body{}");
  t.add("/docs.html", "<p>docs</p>");
  t.add("/guide/index.html", "<p>guide</p>");
  t.add("/index.html", "<!doctype html><p>page</p>");
  return t;
}

TEST(Serving, FollowsTheLookupRule) {
  const Table table = sample();
  const EmbeddedAssets assets = table.assets();
  struct Case {
    std::string_view target;
    std::string_view served;
    std::string_view type;
  };
  // `/app%2Dicon.svg` is found only after decoding. `/assets` is the beginning of two stored paths
  // but no entry itself, so it gets the page, and so does the missing script, with the type of the
  // page rather than of a script.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"index.html?window=fsm-debugger", "/index.html", "text/html"},
      {"/index.html#top", "/index.html", "text/html"},
      {"/assets/index-A1.js?v=2#x", "/assets/index-A1.js", "text/javascript"},
      {"/assets/index-B2.css", "/assets/index-B2.css", "text/css"},
      {"/app-icon.svg", "/app-icon.svg", "image/svg+xml"},
      {"/app%2Dicon.svg", "/app-icon.svg", "image/svg+xml"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/no/such/file.js", "/index.html", "text/html"},
      {"/assets", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target));
    auto served = serve_embedded(assets, c.target, {});
    ASSERT_TRUE(served.has_value()) << served.error();
    EXPECT_EQ(served->path, c.served);
    EXPECT_EQ(served->content_type, c.type);
  }
}

TEST(Serving, ServesTheDecompressedBytes) {
  const Table table = sample();
  auto served = serve_embedded(table.assets(), "/assets/index-A1.js", {});
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->body, "console.log(1)");
}

TEST(Serving, HtmlCarriesThePolicyWithThePageScriptHashes) {
  const Table table = sample();
  // The policy already ends in `;`, so no second one may appear in the result. `brotli` stays
  // false, which is why no `Content-Encoding` header shows up in the lists below.
  const ServeOptions options{"default-src 'self'; img-src data:;", "vp://localhost"};
  auto page = serve_embedded(table.assets(), "/", options);
  ASSERT_TRUE(page.has_value());
  using Header = std::pair<std::string, std::string>;
  // The lists are compared in order, so this also fixes that the policy comes before the origin.
  EXPECT_EQ(
      page->headers,
      (std::vector<Header>{{"Content-Security-Policy",
                            "default-src 'self'; img-src data:; script-src 'self' 'sha256-AAA=' "
                            "'sha256-BBB=' 'sha256-III=';"},
                           {"Access-Control-Allow-Origin", "vp://localhost"}}));

  // Another page gets the hashes for all pages but not the inline ones of index.html.
  auto docs = serve_embedded(table.assets(), "/docs", options);
  ASSERT_TRUE(docs.has_value());
  // Guards the `[0]` below, which would read past the end of an empty list.
  ASSERT_FALSE(docs->headers.empty());
  EXPECT_EQ(docs->headers[0].second,
            "default-src 'self'; img-src data:; script-src 'self' 'sha256-AAA=' 'sha256-BBB=';");

  // Scripts and styles carry no policy, only the origin.
  auto script = serve_embedded(table.assets(), "/assets/index-A1.js", options);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->headers,
            (std::vector<Header>{{"Access-Control-Allow-Origin", "vp://localhost"}}));
}

// With default options the origin is empty too, so the header list has to be completely empty,
// even for an HTML answer.
TEST(Serving, NoPolicyConfiguredMeansNoPolicyHeader) {
  const Table table = sample();
  auto page = serve_embedded(table.assets(), "/", {});
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->headers.empty());
}

// `/b` runs through the whole chain of lookups, down to `/index.html`, and finds nothing; the
// stored `/a.js` is no substitute. The second half reaches the decoder with bytes that are no
// Brotli stream.
TEST(Serving, RefusesATableWithoutAPageAndADamagedFile) {
  Table empty;
  empty.add("/a.js", "x");
  auto missing = serve_embedded(empty.assets(), "/b", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "The interface files hold no page");

  const unsigned char junk[] = {0xff, 0xff, 0xff};
  const EmbeddedFile broken[] = {{"/index.html", junk, 10}};
  auto damaged = serve_embedded(EmbeddedAssets{broken, {}, {}}, "/", {});
  ASSERT_FALSE(damaged.has_value());
  EXPECT_EQ(damaged.error(), "The embedded file /index.html cannot be decompressed");
}

TEST(Serving, RefusesAStreamOfAnotherSizeThanRecorded) {
  Table table;
  table.add("/index.html", "0123456789");
  EmbeddedFile file = table.assets().files[0];
  // The text has 10 bytes, so 9 and 11 test a recorded size just below and just above the real
  // one. The stream itself stays intact, which leaves the size check as the only cause of failure.
  for (std::size_t recorded : {std::size_t{9}, std::size_t{11}}) {
    file.plain_size = recorded;
    auto plain = decompress(file);
    ASSERT_FALSE(plain.has_value()) << recorded;
    EXPECT_EQ(plain.error(), std::string("The embedded file /index.html decompresses to ") +
                                 "10 bytes instead of " + std::to_string(recorded));
  }
}

// A script with `src` has no text to hash, and a JSON block is data that is not run, so both are
// left out. `<scripted>` merely begins like the tag. Quoted and unquoted attributes and upper-case
// tags all have to be understood.
TEST(InlineScripts, FindsTheTextOfInlineScriptsOnly) {
  const std::string_view html =
      "<html><head><script>a()</script>"
      "<script type=\"module\" crossorigin src=\"/assets/x.js\"></script>"
      "<SCRIPT type='application/json'>{}</SCRIPT>"
      "<scripted>no</scripted>"
      "<script type=module>b()</script></head></html>";
  EXPECT_EQ(inline_scripts(html), (std::vector<std::string_view>{"a()", "b()"}));
}

TEST(ScriptHash, IsTheBase64Sha256InQuotes) {
  // printf 'abc' | sha256sum | xxd -r -p | base64
  EXPECT_EQ(script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 32 hash bytes give 44 base64 characters; with the 7 of `sha256-` and the two quotes that makes
  // 53.
  EXPECT_EQ(script_hash("abc").size(), 53u);
}

}  // namespace
}  // namespace vp::shell::webview
