/*
 * Tests the updater from signature check to page service, with real keys made on the spot and a
 * local HTTPS server. KeyPair writes key and signature files in the minisign layout, and the
 * Updater fixture serves a manifest and an artifact that each test sets up through publish. The
 * tests then run check, download and install in the order the program needs, first as plain
 * functions and at the end through the service. Beside the good path they look at what is left on
 * disk after a refusal.
 */
#include "shell/webview/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/json_kit.hpp"
#include "base/testing/temp_dir.hpp"
#include "shell/webview/embedded_config.hpp"
#include "shell/webview/updater/minisign.hpp"
#include "shell/webview/updater/updater_service.hpp"
#include "storage/test_https_server.hpp"

namespace vp::shell::webview {
namespace {

namespace fs = std::filesystem;

// The length macro counts the terminating zero that sodium writes: 3 bytes need 4 characters and 1
// for the zero. The resize takes that last one off again.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A throw-away minisign key pair made for the test.
struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Eight bytes, as the key id field demands. None may be zero, since a string made from a literal
  // ends at the first zero.
  std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08";

  KeyPair() {
    // The library must be set up before it makes keys. A constructor cannot use ASSERT, so a
    // failure is recorded and the test goes on.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  // The encoded part is 2 + 8 + 32 = 42 bytes, the size verify_minisign insists on. The comment
  // line is there to fill the first line, which is not read.
  std::string public_file() const {
    return "untrusted comment: minisign public key 0807060504030201\n" +
           base64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n";
  }
  // Builds the four lines of a signature file: comment, signature, trusted comment, global
  // signature. With `prehash` the BLAKE2b digest is signed and the mark is "ED" instead of "Ed";
  // verification must take the same way or the signature fails.
  std::string sign(std::string_view data, bool prehash = false) const {
    unsigned char sig[crypto_sign_BYTES];
    unsigned char digest[crypto_generichash_BYTES_MAX];
    if (prehash) {
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
    } else {
      crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), sk);
    }
    const std::string raw(reinterpret_cast<const char*>(sig), sizeof sig);
    const std::string comment = "timestamp:1700000000\tfile:update.tar.gz";
    // The global signature covers the raw signature and then the comment without its prefix, the
    // same order in which verify_minisign joins them.
    const std::string to_sign = raw + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(to_sign.data()),
                         to_sign.size(), sk);
    return "untrusted comment: signature from minisign secret key\n" +
           base64((prehash ? "ED" : "Ed") + id + raw) + "\ntrusted comment: " + comment + "\n" +
           base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
  }
};

// Each bad case is built to pass the checks before the one it aims at, and the exact error text
// shows which check stopped it.
TEST(Minisign, AcceptsGoodSignaturesAndRefusesBadOnes) {
  const KeyPair keys;
  const KeyPair other;
  const std::string data = "the new program";
  EXPECT_TRUE(verify_minisign(keys.public_file(), keys.sign(data), data).has_value());
  EXPECT_TRUE(verify_minisign(keys.public_file(), keys.sign(data, true), data).has_value());

  // The key id still matches, so it is the signature over the longer data that fails.
  auto tampered = verify_minisign(keys.public_file(), keys.sign(data), data + "!");
  ASSERT_FALSE(tampered.has_value());
  EXPECT_EQ(tampered.error(), "The update signature does not match");

  // With its own id the impostor would be stopped by the id comparison. Borrowing the id takes it
  // on to the signature check, which has to refuse it.
  KeyPair impostor = other;
  impostor.id = keys.id;  // same id, other key
  EXPECT_EQ(verify_minisign(keys.public_file(), impostor.sign(data), data).error(),
            "The update signature does not match");

  std::string comment_changed = keys.sign(data);
  // One digit of the timestamp changes, 11 characters for 11. The signature over the data stays
  // good, so only the global signature can notice.
  comment_changed.replace(comment_changed.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(verify_minisign(keys.public_file(), comment_changed, data).error(),
            "The update signature's trusted comment does not match");
  // Empty text gives no lines, fewer than the four needed.
  EXPECT_EQ(verify_minisign(keys.public_file(), "", data).error(),
            "The update signature is malformed");
  // A single line is too short for a key file, which needs its second line.
  EXPECT_EQ(verify_minisign("nonsense", keys.sign(data), data).error(),
            "The update key is no minisign public key");
}

// Member order matters here: the server is declared after the folder, keys, artifact and manifest,
// so these exist before it starts and are destroyed after it. The settings come last and are
// filled in the constructor body, when the server can already give its address.
class Updater : public ::testing::Test {
 protected:
  Updater() : server_([this](const std::string& path) { return answer(path); }, dir_ / "cert.pem") {
    settings_.endpoint = server_.url("/updater/stable/{{target}}-{{arch}}.json");
    settings_.public_key = base64(keys_.public_file());
    settings_.current_version = "0.0.1";
    // This is the certificate path handed to the server, so the client trusts that server's
    // certificate.
    settings_.ca_file = dir_ / "cert.pem";
  }

  // The manifest is read at each request, so a test may call publish after the server has started,
  // and more than once.
  storage::testing::HttpResponse answer(const std::string& path) {
    if (path == "/update.bin") return {200, "OK", {}, artifact_};
    if (path.starts_with("/updater/stable/")) return {200, "OK", {}, manifest_.dump()};
    return {404, "Not Found", {}, ""};
  }

  // Writes the flat form of the manifest, without "platforms". The signature goes in as Base64, so
  // each check also runs the decoding step in check_for_update. An empty `url` stands for the
  // served artifact.
  void publish(const std::string& version, const std::string& signature, std::string url = {}) {
    manifest_ = Json{{"version", version},
                     {"notes", "良くなりました"},
                     {"url", url.empty() ? server_.url("/update.bin") : url},
                     {"signature", base64(signature)}};
  }

  testing::TempDir dir_{"vp_updater"};
  KeyPair keys_;
  std::string artifact_ = std::string(100000, 'p');
  Json manifest_;
  storage::testing::TestHttpsServer server_;
  UpdaterSettings settings_;
};

TEST_F(Updater, ChecksTheManifestAndKeepsAVerifiedDownload) {
  publish("0.2.0", keys_.sign(artifact_));
  auto update = check_for_update(settings_, dir_.path());
  ASSERT_TRUE(update.has_value()) << update.error();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "0.2.0");
  EXPECT_EQ((*update)->notes, "良くなりました");
  // The recorded request shows that both placeholders were replaced before the address was used.
  EXPECT_EQ(server_.requests().at(0),
            "/updater/stable/" + update_target() + "-" + update_arch() + ".json");

  const fs::path target = dir_ / "virako-pennwick.new";
  ASSERT_TRUE(download_update(settings_, **update, target).has_value());
  EXPECT_EQ(testing::slurp(target), artifact_);
}

// The manifest offers 0.0.1, the running version. The check must succeed and hold no update, which
// is not the same as failing.
TEST_F(Updater, SameOrOlderVersionIsNoUpdate) {
  publish("0.0.1", keys_.sign(artifact_));
  auto update = check_for_update(settings_, dir_.path());
  ASSERT_TRUE(update.has_value()) << update.error();
  EXPECT_FALSE(update->has_value());
}

// The signature is genuine but made over other bytes. The check accepts the manifest, as it does
// not verify signatures, and the refusal comes at download.
TEST_F(Updater, RefusesABadSignatureAndLeavesNothing) {
  publish("0.2.0", keys_.sign("another file"));
  auto update = check_for_update(settings_, dir_.path());
  ASSERT_TRUE(update.has_value() && update->has_value());
  const fs::path target = dir_ / "virako-pennwick.new";
  auto refused = download_update(settings_, **update, target);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Update refused: The update signature does not match");
  EXPECT_FALSE(fs::exists(target));
  // The partial file must be gone as well, not just the final one.
  EXPECT_FALSE(fs::exists(fs::path(target).concat(".part")));
}

TEST_F(Updater, RefusesAMissingSignatureAndPlainHttp) {
  publish("0.2.0", "");
  // The field is taken out altogether, so the test covers a manifest that has no signature entry
  // at all.
  manifest_.erase("signature");
  auto unsigned_update = check_for_update(settings_, dir_.path());
  ASSERT_FALSE(unsigned_update.has_value());
  EXPECT_EQ(unsigned_update.error(), "Update refused: the manifest carries no signature");

  // The manifest itself comes over https, yet the plain address inside it is refused during the
  // check, before any download.
  publish("0.2.0", keys_.sign(artifact_), "http://127.0.0.1:1/update.bin");
  auto http_artifact = check_for_update(settings_, dir_.path());
  ASSERT_FALSE(http_artifact.has_value());
  EXPECT_EQ(http_artifact.error(),
            "Update refused: `http://127.0.0.1:1/update.bin` is not an https address");

  UpdaterSettings plain = settings_;
  plain.endpoint = "http://127.0.0.1:1/updater/stable/{{target}}-{{arch}}.json";
  // The request count before and after must agree: the endpoint is refused by its address, without
  // a request reaching the server.
  const std::size_t before = server_.requests().size();
  auto http_endpoint = check_for_update(plain, dir_.path());
  ASSERT_FALSE(http_endpoint.has_value());
  EXPECT_TRUE(http_endpoint.error().starts_with("Update check refused: `http://127.0.0.1:1/"));
  EXPECT_EQ(server_.requests().size(), before);
}

// Runs a table of install targets against one published update. Each round downloads again,
// because a successful install removes the verified file.
TEST_F(Updater, InstallsOnlyAVerifiedFileAndSaysWhereItIsWhenItCannot) {
  publish("0.2.0", keys_.sign(artifact_));
  auto update = check_for_update(settings_, dir_.path());
  ASSERT_TRUE(update.has_value() && update->has_value());
  fs::create_directories(dir_ / "bin");
  fs::create_directories(dir_ / "locked");
  // Root writes anywhere it may chmod; /sys takes no new file even from root.
  const fs::path locked = ::geteuid() == 0 ? fs::path("/sys/virako-pennwick-test")
                                           : dir_ / "locked" / "virako-pennwick";
  // Mode 0555 stops other users from creating files in the folder but not root, which is why root
  // gets another path above.
  if (::geteuid() != 0) fs::permissions(dir_ / "locked", fs::perms(0555));
  struct Case {
    const char* name;
    fs::path executable;
    std::string old_bytes;  // empty: no executable yet
    bool tamper;
    bool installed;
    // The old executable is given this mode before the install and must still have it afterwards.
    // A new file is given none and must come out as 0755. The unwritable case does not look at it.
    unsigned mode;
  };
  const Case cases[] = {
      {"writable, mode kept", dir_ / "bin" / "vp", "old program", false, true, 0750},
      {"writable, new file", dir_ / "bin" / "vp-new", "", false, true, 0755},
      {"unwritable folder", locked, "", false, false, 0},
      {"unverified file", dir_ / "bin" / "vp-kept", "old program", true, false, 0700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.old_bytes.empty()) {
      testing::spit(c.executable, c.old_bytes);
      fs::permissions(c.executable, fs::perms(c.mode), fs::perm_options::replace);
    }
    const fs::path verified = dir_ / "verified.bin";
    ASSERT_TRUE(download_update(settings_, **update, verified).has_value());
    // The file is changed after download_update has accepted it, so the second check inside
    // install_update is the one that must catch it.
    if (c.tamper) testing::spit(verified, artifact_ + "x");
    auto outcome = install_update(settings_, **update, verified, c.executable);
    if (c.tamper) {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error(), "Update refused: The update signature does not match");
      // A refusal must leave the old program byte for byte as it was.
      EXPECT_EQ(testing::slurp(c.executable), c.old_bytes);
      continue;
    }
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // An unwritable target is no error: the outcome has a value and says that nothing was
    // installed.
    EXPECT_EQ(outcome->installed, c.installed);
    if (c.installed) {
      EXPECT_EQ(outcome->path, c.executable);
      EXPECT_EQ(testing::slurp(c.executable), artifact_);
      EXPECT_EQ(static_cast<unsigned>(fs::status(c.executable).permissions()), c.mode);
      EXPECT_FALSE(fs::exists(verified));
    } else {
      // The path must name the verified file, still complete, so that the user can install it by
      // hand.
      EXPECT_EQ(outcome->path, verified);
      EXPECT_EQ(testing::slurp(verified), artifact_);
      EXPECT_FALSE(fs::exists(c.executable));
    }
    // No temporary file is left beside the executable.
    for (const auto& entry : fs::directory_iterator(dir_ / "bin")) {
      EXPECT_FALSE(is_temporary_name(entry.path().filename())) << entry.path();
    }
  }
  fs::permissions(dir_ / "locked", fs::perms(0755));
}

// Records the events the service sends to the pages.
struct Events : EventSink {
  std::vector<std::string> seen;
  void deliver(std::string_view window, std::string_view event, const Json& payload) override {
    // Each event becomes one line such as "main updater-progress Started". The sizes in the
    // payload are not recorded, so the test does not depend on them.
    seen.push_back(fmt::format("{} {} {}", window, event, payload.value("event", "")));
  }
};

// Drives the service through the shell as a page would, with one state kept across the calls:
// install too early, then check and install, then a bad update.
TEST_F(Updater, TheServiceChecksDownloadsAndInstallsWithProgress) {
  WebShell shell(*embedded_app_config(), *embedded_permissions(), embedded_ui());
  Events events;
  shell.add_sink(&events);
  const fs::path executable = dir_ / "virako-pennwick";
  testing::spit(executable, "old program");
  register_updater_service(shell, {settings_, dir_ / "updates", executable});
  const CallContext main{"main", true};
  // Nothing has been checked or downloaded yet, so the stored state is empty and install must say
  // what is missing.
  EXPECT_EQ(shell.call("plugin:updater|install", Json::object(), main).error(),
            "No update to install: download one first");
  publish("0.2.0", keys_.sign(artifact_));
  EXPECT_EQ(shell.call("plugin:updater|check", Json::object(), main),
            (Json{{"version", "0.2.0"}, {"currentVersion", "0.0.1"}, {"body", "良くなりました"}}));
  EXPECT_EQ(shell.call("plugin:updater|download_and_install", Json::object(), main),
            (Json{{"installed", true}, {"path", executable.string()}}));
  EXPECT_EQ(testing::slurp(executable), artifact_);
  // The whole list is compared, so an extra, missing or misplaced event fails the test.
  EXPECT_EQ(events.seen, (std::vector<std::string>{"main updater-progress Started",
                                                   "main updater-progress Progress",
                                                   "main updater-progress Finished"}));
  // A manifest whose file fails its signature installs nothing.
  publish("0.3.0", keys_.sign("another file"));
  // The configured version is still 0.0.1 after the install, so 0.3.0 counts as newer and the
  // check succeeds. The wrong signature shows up in the next call.
  ASSERT_TRUE(shell.call("plugin:updater|check", Json::object(), main));
  EXPECT_FALSE(shell.call("plugin:updater|download_and_install", Json::object(), main));
  // The program installed from 0.2.0 must still be in place.
  EXPECT_EQ(testing::slurp(executable), artifact_);
  // The sink is declared after the shell and so destroyed before it; taking it out first leaves
  // the shell no dangling pointer.
  shell.remove_sink(&events);
}

TEST(UpdaterVersions, ComparesSemanticVersions) {
  EXPECT_TRUE(version_newer("0.0.2", "0.0.1"));
  EXPECT_TRUE(version_newer("1.0.0", "0.9.9"));
  // The numbers are equal, so the release wins over its own pre-release.
  EXPECT_TRUE(version_newer("1.0.0", "1.0.0-beta.1"));
  // As text "0.10.0" would sort below "0.9.0"; as numbers 10 is above 9. The last case asks the
  // same pair the other way round.
  EXPECT_TRUE(version_newer("0.10.0", "0.9.0"));
  EXPECT_FALSE(version_newer("0.0.1", "0.0.1"));
  // "+build" is cut off before comparing, so the two are equal and neither is newer.
  EXPECT_FALSE(version_newer("0.0.1+build", "0.0.1"));
  EXPECT_FALSE(version_newer("0.9.0", "0.10.0"));
}

}  // namespace
}  // namespace vp::shell::webview
