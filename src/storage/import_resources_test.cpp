// The import into resources: local files and downloads from a local HTTPS
// server with a throw-away certificate.

#include "storage/import_resources.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/testing/scoped_tz.hpp"
#include "base/time.hpp"
#include "storage/project_asset_records.hpp"
#include "storage/test_https_server.hpp"
#include "storage/test_support.hpp"

namespace vp::storage {
namespace {

namespace fs = std::filesystem;
using testing::FolderAssetRecords;
using testing::HttpResponse;
using testing::make_record;
using testing::slurp;
using testing::spit;
using testing::TempDir;
using testing::TestHttpsServer;
using testing::write_record;
using namespace std::string_view_literals;

// Most tests reuse this one id. It is part of the names an import gives its files
// ("web_<id>.jpeg", "cat_<id>.png"), so the expected paths are built from it.
constexpr const char* kId = "0195726d-aaaa-7000-8000-000000000001";

// A local file is copied only when it begins as a file of its record's kind.
std::string png(std::string_view body) {
  // The signature holds no zero byte, so the plain C-string constructor keeps all eight bytes, and
  // the escape \x89 ends at "P", which is not a hex digit.
  return std::string("\x89PNG\r\n\x1A\n") + std::string(body);
}
const std::string kCat = png("CAT");

// The server's answers, chosen by request path. The port is passed in because the redirects back
// to this server need its full address.
HttpResponse respond(const std::string& path, int port) {
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  // A prefix match, so that "/photo.JPEG?size=large" is answered as well.
  if (path.starts_with("/photo.JPEG")) return {200, "OK", {}, "JPEG-BYTES"};
  if (path == "/clip") return {200, "OK", {}, "VIDEO"};
  if (path == "/tool.exe") return {200, "OK", {}, "MZ"};
  if (path == "/to-http")
    return {302, "Found", {{"Location", "http://127.0.0.1:1/photo.JPEG"}}, ""};
  // The redirect has a body of its own, "moved", so a test can tell whether that or the target's
  // "JPEG-BYTES" was saved.
  if (path == "/to-https")
    return {301, "Moved Permanently", {{"Location", base + "/photo.JPEG"}}, "moved"};
  if (path == "/loop") return {302, "Found", {{"Location", base + "/loop"}}, ""};
  if (path == "/big.png") return {200, "OK", {}, std::string(5000, 'b')};
  // 200000 bytes are over both the fixture's bound of 100000 and the 1000 set by the size test.
  // Unlike "/big.png", this response has content_length switched off, so the bound is tried on
  // both kinds of response.
  if (path == "/big-stream.png") {
    HttpResponse r{200, "OK", {}, std::string(200000, 's')};
    r.content_length = false;
    return r;
  }
  // The reason text sent here must not turn up in the error: the test expects "<unknown status
  // code>" after 499.
  if (path == "/teapot.png") return {499, "Whatever", {}, ""};
  return {404, "Not Found", {}, "nothing here"};
}

// GoogleTest builds a new fixture for each test, so a changed setting or `fail_writes` lasts for
// one test. Several imports inside one test share the same project folder and see each other's
// files.
class ImportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test server is on the loopback address; a proxy from the
    // environment must not stand in between.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(name);
    }
  }

  // The handler refers to `server` while `server` is still being initialised. That works because
  // the port is read when a request is answered, not when the lambda is made.
  ImportTest()
      : server([this](const std::string& path) { return respond(path, server.port()); },
               tmp / "cert.pem") {
    // The record folder is made here but "resources" is not, so tests can tell from its presence
    // how far an import got.
    fs::create_directories(root() / "AssetMetadata");
    // Makes the client accept the test server's certificate; without it the downloads fail, as
    // CertificatesAreChecked shows.
    settings.download.ca_file = tmp / "cert.pem";
    settings.download.max_bytes = 100000;
  }

  fs::path root() const { return tmp / "project"; }

  // Writes the record first and then imports it, so a second call with the same id starts from the
  // record given, not from the previous result. Tests that need another clock, other record access
  // or a record left as it is call import_asset_into_resources themselves.
  Result<project::AssetMetadata> import(const project::AssetMetadata& record) {
    write_record(root(), record);
    return import_asset_into_resources(root(), record.id, records, settings, clock);
  }

  // The raw text of the record file. Comparing it with the serialised record shows that a failed
  // import left the file exactly as it was.
  std::string record_text(const std::string& id) {
    return slurp(root() / "AssetMetadata" / (id + ".json"));
  }

  // What is left in resources, hidden temporary files included.
  std::set<std::string> resources() { return testing::entries_of(root() / "resources"); }

  // Declared before `server`, whose constructor is handed a path below it. Members are destroyed
  // in reverse order, so the folder also outlives the server.
  TempDir tmp;
  TestHttpsServer server;
  FolderAssetRecords records;
  ImportSettings settings;
  // These milliseconds are 2025-03-07 09:05:01.042 UTC, the `updated_at` the first test expects.
  platform::ManualClock clock{SysTime{std::chrono::milliseconds{1741338301042}}};
};

TEST_F(ImportTest, DownloadsAnHttpsAssetIntoResources) {
  auto r = import(make_record(kId, "image", "web", server.url("/photo.JPEG?size=large")));
  ASSERT_TRUE(r) << r.error();
  // The query is dropped and the extension put in lower case: "photo.JPEG?size=large" gives
  // ".jpeg".
  const std::string name = std::string("web_") + kId + ".jpeg";
  EXPECT_EQ(r->source, "relative");
  EXPECT_EQ(r->path, "resources/" + name);
  EXPECT_EQ(r->updated_at, "2025-03-07T09:05:01.042+00:00");
  EXPECT_EQ(r->title, "Image");
  EXPECT_EQ(slurp(root() / "resources" / name), "JPEG-BYTES");
  // Comparing the whole set also shows that the download's temporary file is gone.
  EXPECT_EQ(resources(), std::set<std::string>{name});
  EXPECT_EQ(record_text(kId), project::asset_metadata_to_pretty_json(*r));
}

TEST_F(ImportTest, FollowsRedirectsOnlyToHttps) {
  auto followed = import(make_record(kId, "image", "web", server.url("/to-https")));
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(slurp(root() / followed->path), "JPEG-BYTES");  // not the redirect's own body

  // A new id keeps the first import's record and file out of the way. The expected error names the
  // scheme rule, not a failed connection to port 1, so the redirect is refused before it is
  // followed.
  const auto record =
      make_record("0195726d-aaaa-7000-8000-000000000002", "image", "web", server.url("/to-http"));
  auto refused = import(record);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Failed to download asset: refused a redirect to http://127.0.0.1:1/photo.JPEG: only "
            "HTTPS addresses are fetched");
  EXPECT_EQ(record_text(record.id), project::asset_metadata_to_pretty_json(record));
  EXPECT_EQ(resources().size(), 1u);  // only the first import's file

  // "/loop" redirects to itself, so nothing but a limit on the number of redirects ends this
  // import.
  auto looping = import(
      make_record("0195726d-aaaa-7000-8000-000000000003", "image", "web", server.url("/loop")));
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error(), "Failed to download asset: too many redirects");
}

TEST_F(ImportTest, AStatusOutsideTwoHundredsChangesNothing) {
  // No route matches this path, so the server answers 404 with a body, which must not be saved as
  // the asset.
  const auto record = make_record(kId, "image", "web", server.url("/missing.png"));
  auto r = import(record);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to download asset: HTTP 404 Not Found");
  EXPECT_EQ(record_text(kId), project::asset_metadata_to_pretty_json(record));
  EXPECT_TRUE(resources().empty());

  auto odd = import(make_record(kId, "image", "web", server.url("/teapot.png")));
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "Failed to download asset: HTTP 499 <unknown status code>");
}

TEST_F(ImportTest, DownloadsPastTheSizeLimitFailCleanly) {
  // Both bodies are over this bound: 5000 and 200000 bytes against 1000.
  settings.download.max_bytes = 1000;
  for (const char* path : {"/big.png", "/big-stream.png"}) {
    const auto record = make_record(kId, "image", "web", server.url(path));
    auto r = import(record);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(),
              "Failed to download asset: the download is larger than the limit of 1000 bytes")
        << path;
    EXPECT_EQ(record_text(kId), project::asset_metadata_to_pretty_json(record));
    EXPECT_TRUE(resources().empty()) << path;
  }
}

TEST_F(ImportTest, CertificatesAreChecked) {
  // The same picture downloads when `ca_file` is set, so the missing certificate file is what
  // makes this import fail.
  settings.download.ca_file.reset();
  auto r = import(make_record(kId, "image", "web", server.url("/photo.JPEG")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to download asset: ")) << r.error();
  // The wording after the prefix is left open; it need only mention the certificate.
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
  EXPECT_TRUE(resources().empty());
}

TEST_F(ImportTest, OnlyHttpsAddressesAreFetched) {
  for (const char* address : {"http://127.0.0.1/a.png", "HTTPS://127.0.0.1/a.png", "ftp://x/a"}) {
    auto r = import(make_record(kId, "image", "web", address));
    ASSERT_FALSE(r) << address;
    EXPECT_EQ(r.error(), "Only HTTPS URLs can be imported into resources");
  }
  // The address is refused after "resources" has been created, and the folder stays.
  EXPECT_TRUE(fs::is_directory(root() / "resources"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ImportTest, UnreachableServersFailWithTheClientText) {
  auto r = import(make_record(kId, "image", "web", "https://127.0.0.1:1/a.png"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to download asset: ")) << r.error();
}

TEST_F(ImportTest, DownloadExtensionsAreCheckedAndNeverExecutable) {
  // The query is cut off before the extension is looked for, so "photo.JPEG?x=1.exe" gives "jpeg".
  // "backup" is too long, "p:g" has a character that is neither letter nor digit, and "a." has
  // nothing after the dot; these images fall back to "png". Programs are recognised in either
  // case: "run.BAT" becomes "mp4" because its type is video.
  const struct {
    const char* url;
    const char* type;
    const char* ext;
  } cases[] = {
      {"https://h/photo.JPEG?x=1.exe", "image", "jpeg"},
      {"https://h/clip", "video", "mp4"},
      {"https://h/a.backup", "image", "png"},
      {"https://h/dir/", "image", "png"},
      {"https://h/tool.exe", "image", "png"},
      {"https://h/run.BAT", "video", "mp4"},
      {"https://h/x.p:g", "image", "png"},
      {"https://h/a.", "image", "png"},
      {"https://h/movie.webm", "video", "webm"},
      {"https://h/.png", "image", "png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_extension(c.url, c.type), c.ext) << c.url;
  }
  auto video = import(make_record(kId, "video", "web", server.url("/clip")));
  ASSERT_TRUE(video) << video.error();
  EXPECT_EQ(video->path, std::string("resources/web_") + kId + ".mp4");
}

TEST_F(ImportTest, CopiesALocalFileUnderAFreeName) {
  spit(tmp / "pics" / "cat.png", kCat);
  // Another asset's file already has the name the copy would get.
  spit(root() / "resources" / (std::string("cat_") + kId + ".png"), "OTHER");
  auto r = import(make_record(kId, "image", "absolute", (tmp / "pics" / "cat.png").string()));
  ASSERT_TRUE(r) << r.error();
  // The number goes before the extension: "cat_<id>.png" is taken, so the copy becomes
  // "cat_<id>-2.png".
  const std::string name = std::string("cat_") + kId + "-2.png";
  EXPECT_EQ(r->path, "resources/" + name);
  EXPECT_EQ(slurp(root() / "resources" / name), kCat);
  EXPECT_EQ(slurp(root() / "resources" / (std::string("cat_") + kId + ".png")), "OTHER");
  // The source is copied, not moved.
  EXPECT_EQ(slurp(tmp / "pics" / "cat.png"), kCat);
}

TEST_F(ImportTest, NamesALocalCopyAfterItsStem) {
  // A file without an extension gets none added. It still passes as an image, because its kind is
  // judged by its first bytes.
  spit(tmp / "noext", png("N"));
  auto plain = import(make_record(kId, "image", "absolute", (tmp / "noext").string()));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->path, std::string("resources/noext_") + kId);

  // A stem that already ends in a UUID is kept whole, upper-case extension included, and the
  // asset's id is not appended, although this UUID is a different one.
  const std::string own = "img-0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.PNG";
  spit(tmp / own, png("U"));
  auto kept = import(make_record(kId, "image", "absolute", (tmp / own).string()));
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->path, "resources/" + own);
}

TEST_F(ImportTest, AFileAlreadyInsideTheProjectIsNotCopied) {
  spit(root() / "resources" / "sub" / "in.png", png("IN"));
  auto r = import(
      make_record(kId, "image", "absolute", (root() / "resources" / "sub" / "in.png").string()));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->source, "relative");
  EXPECT_EQ(r->path, "resources/sub/in.png");
  // "sub" was there before the import; a copy would show up beside it.
  EXPECT_EQ(resources(), std::set<std::string>{"sub"});
}

TEST_F(ImportTest, RefusalsComeBeforeAnyFileWork) {
  auto missing = import(make_record(kId, "image", "absolute", (tmp / "gone.png").string()));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Source file does not exist: " + (tmp / "gone.png").string());
  EXPECT_TRUE(fs::is_directory(root() / "resources"));
  // The missing source was noticed after the folder had been made. Removing it lets the checks
  // below show that the other refusals come before that step.
  fs::remove_all(root() / "resources");

  for (const char* source : {"relative", "managed"}) {
    auto r = import(make_record(kId, "image", source, "resources/a.png"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Asset must be an absolute path or web URL to import into resources");
  }
  // A "relative" source would be refused as well, so the error about the type shows that the type
  // is checked before the source.
  auto not_allowed = import(make_record(kId, "text", "relative", "x"));
  ASSERT_FALSE(not_allowed);
  EXPECT_EQ(not_allowed.error(),
            "Path operation 'import_to_resources' is not allowed for asset type 'text'");
  auto unknown = import(make_record(kId, "audio", "web", "https://h/a.mp3"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Unknown asset type for path ops: audio");
  EXPECT_FALSE(fs::exists(root() / "resources"));

  spit(tmp / "cat.png", kCat);
  // A hand-edited record whose id would lead out of resources.
  spit(root() / "AssetMetadata" / "esc.json",
       project::asset_metadata_to_pretty_json(
           make_record("../escape", "image", "absolute", (tmp / "cat.png").string())));
  auto escaping = import_asset_into_resources(root(), "../escape", records, settings, clock);
  ASSERT_FALSE(escaping);
  EXPECT_NE(escaping.error().find("Invalid id"), std::string::npos) << escaping.error();
  EXPECT_FALSE(fs::exists(root() / "escape_image.png"));
  EXPECT_FALSE(fs::exists(root() / "resources"));

  auto absent = import_asset_into_resources(root(), "no-such-id", records, settings, clock);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "Asset no-such-id not found");
}

// An "absolute" record comes with a received project: it is copied only where
// a read of it would be allowed, and never past a download's bound.
TEST_F(ImportTest, AnAbsoluteRecordCopiesOnlyAMediaFileOfItsKind) {
  // A whole 1×1 picture.
  const std::string_view real_png =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
      "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
      "\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
      "\x42\x60\x82"sv;
  // The picture contains zero bytes. The "sv" suffix gives the view its full length, where a plain
  // C string would end at the first of them.
  spit(tmp / "real.png", std::string(real_png));
  // Opening a pipe for reading blocks until something writes to it, so an import that opened this
  // one without checking its type could hang the test.
  ASSERT_EQ(::mkfifo((tmp / "pipe.png").c_str(), 0600), 0);
  // The link's own path does not lie under /proc, so the refusal has to come from where it leads;
  // the error still names the link.
  fs::create_symlink("/proc/self/environ", tmp / "environ.png");
  {
    // Sparse: its size costs no disk, and it is past the default bound too.
    std::ofstream(tmp / "huge.png", std::ios::binary) << png("HUGE");
    // 5 × 2^30 is 5368709120, the size in the expected error. The shift is done in 64 bits because
    // it would overflow an int.
    fs::resize_file(tmp / "huge.png", std::uint64_t{5} << 30);
  }
  const std::string huge = (tmp / "huge.png").string();
  const auto quoted = [](const std::string& path) { return "\"" + path + "\""; };

  struct Case {
    std::string type;
    std::string path;
    std::string error;  // empty: the copy is made
  };
  // The case that succeeds must stay last: each refusal before it checks that "resources" is still
  // empty.
  const std::vector<Case> cases = {
      {"image", "/etc/passwd",
       "Asset file \"/etc/passwd\" is not a file of the asset's kind (image)"},
      {"image", "../../../../../../../../../../etc/passwd",
       "An absolute asset path must be absolute: ../../../../../../../../../../etc/passwd"},
      {"image", "/proc/self/environ",
       "Refusing to read asset file under /proc, /sys or /dev: /proc/self/environ"},
      {"image", (tmp / "environ.png").string(),
       "Refusing to read asset file under /proc, /sys or /dev: " + (tmp / "environ.png").string()},
      {"image", (tmp / "pipe.png").string(),
       "Asset file " + quoted((tmp / "pipe.png").string()) + " is not a regular file"},
      {"pdf", (tmp / "real.png").string(),
       "Asset file " + quoted((tmp / "real.png").string()) +
           " is not a file of the asset's kind (pdf)"},
      {"image", huge,
       "Asset file " + quoted(huge) +
           " is too large to import into resources (5368709120 bytes, more than 100000)"},
      {"image", (tmp / "real.png").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const project::AssetMetadata record = make_record(kId, c.type, "absolute", c.path);
    auto r = import(record);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(slurp(root() / r->path), real_png);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(record_text(kId), project::asset_metadata_to_pretty_json(record));
    EXPECT_TRUE(resources().empty());
  }

  // The bound is a download's: past the default one as well.
  write_record(root(), make_record(kId, "image", "absolute", huge));
  // Default settings replace the fixture's bound of 100000 bytes. The error is matched in part, so
  // the test does not depend on the default's value.
  auto past_default = import_asset_into_resources(root(), kId, records, ImportSettings{}, clock);
  ASSERT_FALSE(past_default);
  EXPECT_NE(past_default.error().find("is too large to import into resources"), std::string::npos)
      << past_default.error();
  EXPECT_EQ(resources().size(), 1u);  // the real picture's copy only
}

TEST_F(ImportTest, AFailedRecordWriteTakesThePlacedFileAway) {
  spit(tmp / "cat.png", kCat);
  // Affects writes made through `records`. The helper import() uses to set up the record does not
  // go through it, so the record is still there to be found.
  records.fail_writes = true;
  auto r = import(make_record(kId, "image", "absolute", (tmp / "cat.png").string()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "record write refused");
  EXPECT_TRUE(resources().empty());
  // The same for a download, which reaches "resources" by way of a temporary file.
  auto web = import(make_record(kId, "image", "web", server.url("/photo.JPEG")));
  ASSERT_FALSE(web);
  EXPECT_TRUE(resources().empty());
}

TEST_F(ImportTest, StampsTheUpdateInUtcWhateverTheLocalZone) {
  const vp::testing::ScopedTz tz("Asia/Tokyo");
  const platform::SystemClock system;
  // If the zone did not apply, local time could equal UTC and the checks below would prove
  // nothing.
  ASSERT_EQ(system.local_offset(system.now()), std::chrono::hours{9}) << "the zone did not apply";
  spit(tmp / "cat.png", kCat);
  write_record(root(), make_record(kId, "image", "absolute", (tmp / "cat.png").string()));
  const SysTime before = system.now();
  auto r = import_asset_into_resources(root(), kId, records, settings, system);
  const SysTime after = system.now();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->updated_at.ends_with("+00:00")) << r->updated_at;
  auto stamp = parse_rfc3339(r->updated_at);
  ASSERT_TRUE(stamp) << stamp.error();
  EXPECT_EQ(stamp->offset, std::chrono::seconds{0});
  EXPECT_GE(stamp->time, before);
  // Tokyo's local time labelled "+00:00" would lie nine hours past `after`, so the two bounds
  // catch a wrong conversion that the suffix check would miss.
  EXPECT_LE(stamp->time, after);
  EXPECT_EQ(record_text(kId), project::asset_metadata_to_pretty_json(*r));
}

// The project's own record files, where files of other extensions sort before
// the record file and a stale copy is older than it.
TEST_F(ImportTest, TheRecordIsWrittenToTheFileALoadReads) {
  // The application's own record access instead of the test double, since this test is about which
  // file it picks.
  const ProjectAssetRecordAccess project_records;
  spit(tmp / "cat.png", kCat);
  const project::AssetMetadata before =
      make_record(kId, "image", "absolute", (tmp / "cat.png").string());
  const std::string id = kId;
  // Three names that resemble the record file's: no extension, another extension, and a prefix
  // before the id. All hold the same record, so their content does not give them away.
  const std::vector<fs::path> others = {root() / "AssetMetadata" / id,
                                        root() / "AssetMetadata" / (id + ".bak"),
                                        root() / "AssetMetadata" / ("old-" + id + ".json")};
  for (const fs::path& file : others) {
    spit(file, project::asset_metadata_to_pretty_json(before));
    // Set back explicitly, because files written in quick succession could otherwise carry the
    // same time.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  write_record(root(), before);

  auto r = import_asset_into_resources(root(), kId, project_records, settings, clock);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->source, "relative");
  EXPECT_EQ(record_text(kId), project::asset_metadata_to_pretty_json(*r));
  // Loading again shows that the updated record is the one found, not one of the stale copies.
  auto loaded = project_records.load_all_asset_metadata(root());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->at(kId), *r);
  for (const fs::path& file : others) {
    EXPECT_EQ(slurp(file), project::asset_metadata_to_pretty_json(before)) << file;
  }
}

TEST_F(ImportTest, ARecordHoldingAnotherIdThanItsFileIsRefused) {
  const ProjectAssetRecordAccess project_records;
  spit(tmp / "cat.png", kCat);
  const std::string text = project::asset_metadata_to_pretty_json(make_record(
      "0195726d-aaaa-7000-8000-00000000000b", "image", "absolute", (tmp / "cat.png").string()));
  // Written directly, because the file's name must differ from the id inside: the name ends in 1,
  // the id in b.
  spit(root() / "AssetMetadata" / (std::string(kId) + ".json"), text);
  auto r = import_asset_into_resources(root(), kId, project_records, settings, clock);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), std::string("The record file of asset ") + kId +
                           " holds another id: 0195726d-aaaa-7000-8000-00000000000b");
  EXPECT_EQ(record_text(kId), text);
  // No second file appeared under the id the record holds.
  EXPECT_EQ(testing::entries_of(root() / "AssetMetadata"),
            std::set<std::string>{std::string(kId) + ".json"});
  EXPECT_FALSE(fs::exists(root() / "resources"));
}

}  // namespace
}  // namespace vp::storage
