#include "shell/webview/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "base/json_kit.hpp"
#include "base/testing/temp_dir.hpp"
#include "shell/webview/updater/minisign.hpp"
#include "storage/test_https_server.hpp"

namespace vp::shell::webview {
namespace {

namespace fs = std::filesystem;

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
  std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08";

  KeyPair() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_file() const {
    return "untrusted comment: minisign public key 0807060504030201\n" +
           base64("Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n";
  }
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
    const std::string to_sign = raw + comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(to_sign.data()),
                         to_sign.size(), sk);
    return "untrusted comment: signature from minisign secret key\n" +
           base64((prehash ? "ED" : "Ed") + id + raw) + "\ntrusted comment: " + comment + "\n" +
           base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
  }
};

TEST(Minisign, AcceptsGoodSignaturesAndRefusesBadOnes) {
  const KeyPair keys;
  const KeyPair other;
  const std::string data = "the new program";
  EXPECT_TRUE(verify_minisign(keys.public_file(), keys.sign(data), data).has_value());
  EXPECT_TRUE(verify_minisign(keys.public_file(), keys.sign(data, true), data).has_value());

  auto tampered = verify_minisign(keys.public_file(), keys.sign(data), data + "!");
  ASSERT_FALSE(tampered.has_value());
  EXPECT_EQ(tampered.error(), "The update signature does not match");

  KeyPair impostor = other;
  impostor.id = keys.id;  // same id, other key
  EXPECT_EQ(verify_minisign(keys.public_file(), impostor.sign(data), data).error(),
            "The update signature does not match");

  std::string comment_changed = keys.sign(data);
  comment_changed.replace(comment_changed.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(verify_minisign(keys.public_file(), comment_changed, data).error(),
            "The update signature's trusted comment does not match");
  EXPECT_EQ(verify_minisign(keys.public_file(), "", data).error(),
            "The update signature is malformed");
  EXPECT_EQ(verify_minisign("nonsense", keys.sign(data), data).error(),
            "The update key is no minisign public key");
}

class Updater : public ::testing::Test {
 protected:
  Updater() : server_([this](const std::string& path) { return answer(path); }, dir_ / "cert.pem") {
    settings_.endpoint = server_.url("/updater/stable/{{target}}-{{arch}}.json");
    settings_.public_key = base64(keys_.public_file());
    settings_.current_version = "0.0.1";
    settings_.ca_file = dir_ / "cert.pem";
  }

  storage::testing::HttpResponse answer(const std::string& path) {
    if (path == "/update.bin") return {200, "OK", {}, artifact_};
    if (path.starts_with("/updater/stable/")) return {200, "OK", {}, manifest_.dump()};
    return {404, "Not Found", {}, ""};
  }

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
  EXPECT_EQ(server_.requests().at(0),
            "/updater/stable/" + update_target() + "-" + update_arch() + ".json");

  const fs::path target = dir_ / "virako-pennwick.new";
  ASSERT_TRUE(download_update(settings_, **update, target).has_value());
  EXPECT_EQ(testing::slurp(target), artifact_);
}

TEST_F(Updater, SameOrOlderVersionIsNoUpdate) {
  publish("0.0.1", keys_.sign(artifact_));
  auto update = check_for_update(settings_, dir_.path());
  ASSERT_TRUE(update.has_value()) << update.error();
  EXPECT_FALSE(update->has_value());
}

TEST_F(Updater, RefusesABadSignatureAndLeavesNothing) {
  publish("0.2.0", keys_.sign("another file"));
  auto update = check_for_update(settings_, dir_.path());
  ASSERT_TRUE(update.has_value() && update->has_value());
  const fs::path target = dir_ / "virako-pennwick.new";
  auto refused = download_update(settings_, **update, target);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Update refused: The update signature does not match");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(fs::path(target).concat(".part")));
}

TEST_F(Updater, RefusesAMissingSignatureAndPlainHttp) {
  publish("0.2.0", "");
  manifest_.erase("signature");
  auto unsigned_update = check_for_update(settings_, dir_.path());
  ASSERT_FALSE(unsigned_update.has_value());
  EXPECT_EQ(unsigned_update.error(), "Update refused: the manifest carries no signature");

  publish("0.2.0", keys_.sign(artifact_), "http://127.0.0.1:1/update.bin");
  auto http_artifact = check_for_update(settings_, dir_.path());
  ASSERT_FALSE(http_artifact.has_value());
  EXPECT_EQ(http_artifact.error(),
            "Update refused: `http://127.0.0.1:1/update.bin` is not an https address");

  UpdaterSettings plain = settings_;
  plain.endpoint = "http://127.0.0.1:1/updater/stable/{{target}}-{{arch}}.json";
  const std::size_t before = server_.requests().size();
  auto http_endpoint = check_for_update(plain, dir_.path());
  ASSERT_FALSE(http_endpoint.has_value());
  EXPECT_TRUE(http_endpoint.error().starts_with("Update check refused: `http://127.0.0.1:1/"));
  EXPECT_EQ(server_.requests().size(), before);
}

TEST(UpdaterVersions, ComparesSemanticVersions) {
  EXPECT_TRUE(version_newer("0.0.2", "0.0.1"));
  EXPECT_TRUE(version_newer("1.0.0", "0.9.9"));
  EXPECT_TRUE(version_newer("1.0.0", "1.0.0-beta.1"));
  EXPECT_TRUE(version_newer("0.10.0", "0.9.0"));
  EXPECT_FALSE(version_newer("0.0.1", "0.0.1"));
  EXPECT_FALSE(version_newer("0.0.1+build", "0.0.1"));
  EXPECT_FALSE(version_newer("0.9.0", "0.10.0"));
}

}  // namespace
}  // namespace vp::shell::webview
