/*
 * Signs test data with freshly made keys and checks that verifyRelease accepts a release only when
 * key, data, trusted comment and version all fit together. Signatures and public keys travel as
 * base64 of a whole minisign file whose own lines are base64 again, so the helpers peel off or
 * rebuild one layer to forge single parts. The fixture makes its two keys once and shares them
 * across its tests, which only read them. The last test checks the built-in update settings
 * without the fixture.
 */
#include "kezo/update/minisign.h"

#include <gtest/gtest.h>

#include "kezo/update/settings.h"
#include "test_tools.h"

namespace kezo::update {
namespace {

using namespace kezo::update::testing;

// Base64 decoding for reshaping signature files in the tests.
std::string unbase64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    const auto at = alphabet.find(c);
    if (at == std::string::npos) continue;
    // Old bits run off the top of the unsigned buffer harmlessly, as at most 12 are still needed.
    buffer = (buffer << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  // Fails the test if the text is absent, so a forgery cannot silently leave the file unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The base64 key line of a public key file. minisign writes the key id in the comment above it
// without leading zeros, so the line's offset varies from key to key.
std::string keyLineOf(const std::string& publicKeySetting) {
  const std::string file = unbase64(publicKeySetting);
  // The key is the second line, so it starts just after the first line break.
  const auto start = file.find('\n') + 1;
  return file.substr(start, file.find('\n', start) - start);
}

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    // Both keys are made in the shared directory, so it has to be created first and is deleted
    // last.
    key_ = new SigningKey(makeSigningKey(dir_->path(), "release"));
    other_ = new SigningKey(makeSigningKey(dir_->path(), "other"));
  }
  static void TearDownTestSuite() {
    delete other_;
    delete key_;
    delete dir_;
  }
  static TempDir* dir_;
  static SigningKey* key_;
  static SigningKey* other_;
};
TempDir* Minisign::dir_ = nullptr;
SigningKey* Minisign::key_ = nullptr;
SigningKey* Minisign::other_ = nullptr;

const std::string kInstaller = "MZ installer bytes \x01\x02\x03";
const std::string kComment =
    "timestamp:1700000000\tversion:1.0.1\tfile:Kezo Rezov_1.0.1_x64-setup.exe";

TEST_F(Minisign, AcceptsPrehashedAndLegacySignaturesOfTheRightVersion) {
  for (const bool legacy : {false, true}) {
    const std::string signature = sign(*key_, kInstaller, kComment, legacy);
    const auto decoded = decodeSignature(signature);
    ASSERT_TRUE(decoded) << decoded.error().message;
    // The flag must tell the two formats apart, while the verification below has to accept both.
    EXPECT_EQ(decoded->prehashed, !legacy);
    EXPECT_EQ(decoded->trustedComment, kComment);
    const auto verified = verifyRelease(kInstaller, signature, key_->publicKeySetting, "1.0.1");
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "prehashed: ") << verified.error().message;
  }
}

TEST_F(Minisign, RejectsWhatDoesNotProveTheRelease) {
  const std::string good = sign(*key_, kInstaller, kComment);
  const std::string goodFile = unbase64(good);
  const std::string commentLine = "trusted comment: " + kComment;

  // The release key's id, but the other key's Ed25519 key: the id check alone must not pass it.
  const std::string releaseKeyLine = unbase64(keyLineOf(key_->publicKeySetting));
  const std::string otherKeyLine = unbase64(keyLineOf(other_->publicKeySetting));
  // The decoded key line is a 2-byte algorithm, an 8-byte key id and the key itself. Ten bytes
  // from the release key and the rest from the other give a matching id with the wrong key, so
  // only the signature check can refuse it.
  const std::string impostorKey =
      base64("untrusted comment: impostor\n" +
             base64(releaseKeyLine.substr(0, 10) + otherKeyLine.substr(10)) + "\n");

  // Each row should fail at the check it names, so the other inputs are kept fitting where
  // possible. The truncated installer uses a legacy signature, so that format is seen to fail as
  // well.
  const struct {
    const char* name;
    std::string data;
    std::string signature;
    std::string publicKey;
    // The version the caller expects. The tampered comment is paired with 1.0.2, the version it
    // was changed to, so the comparison would pass and the comment's signature has to catch it.
    // With two versions named, one match is not enough; 1.0.10 does not pass for 1.0.1; and a
    // version inside the file name does not count.
    std::string version;
    // Pins down which check refused the input, since a bare failure could come from an earlier
    // one.
    const char* why;
  } cases[] = {
      {"signed with another key", kInstaller, sign(*other_, kInstaller, kComment),
       key_->publicKeySetting, "1.0.1", "another key"},
      {"same key id, other key", kInstaller, good, impostorKey, "1.0.1", "does not match"},
      {"tampered installer", kInstaller + "!", good, key_->publicKeySetting, "1.0.1",
       "does not match"},
      {"truncated installer", kInstaller.substr(1), sign(*key_, kInstaller, kComment, true),
       key_->publicKeySetting, "1.0.1", "does not match"},
      {"tampered trusted comment", kInstaller,
       base64(replaceOnce(goodFile, commentLine, replaceOnce(commentLine, "1.0.1", "1.0.2"))),
       key_->publicKeySetting, "1.0.2", "trusted comment does not verify"},
      {"comment names another version", kInstaller, good, key_->publicKeySetting, "1.0.2",
       "for version 1.0.1"},
      {"comment names two versions", kInstaller,
       sign(*key_, kInstaller, "version:1.0.2 version:1.0.1"), key_->publicKeySetting, "1.0.2",
       "for version 1.0.1"},
      {"comment names no version", kInstaller,
       sign(*key_, kInstaller, "timestamp:1\tfile:setup-1.0.1.exe"), key_->publicKeySetting,
       "1.0.1", "names no version"},
      {"version is a prefix", kInstaller, sign(*key_, kInstaller, "version:1.0.10"),
       key_->publicKeySetting, "1.0.1", "for version 1.0.10"},
      {"signature not base64", kInstaller, "not base64 at all!", key_->publicKeySetting, "1.0.1",
       "not base64"},
      {"signature empty", kInstaller, "", key_->publicKeySetting, "1.0.1", "not base64"},
      {"signature is the bare signature line", kInstaller,
       goodFile.substr(goodFile.find('\n') + 1, 100), key_->publicKeySetting, "1.0.1",
       "not a minisign signature file"},
      {"signature file missing lines", kInstaller,
       base64(goodFile.substr(0, goodFile.find("trusted"))), key_->publicKeySetting, "1.0.1",
       "not a minisign signature file"},
      {"signature line not base64", kInstaller,
       base64("untrusted comment: x\n%%%%\n" + commentLine + "\nAAAA\n"), key_->publicKeySetting,
       "1.0.1", "not a minisign Ed25519 signature"},
      {"public key not base64", kInstaller, good, "RWT+???", "1.0.1", "public key is not base64"},
      {"public key not a key", kInstaller, good, base64("untrusted comment: x\nRWQ=\n"), "1.0.1",
       "not a minisign Ed25519 public key"},
  };
  for (const auto& c : cases) {
    const auto verified = verifyRelease(c.data, c.signature, c.publicKey, c.version);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_NE(verified.error().message.find(c.why), std::string::npos)
        << c.name << ": " << verified.error().message;
  }
}

TEST_F(Minisign, SurroundingWhitespaceAndCrlfLinesAreTolerated) {
  std::string file = unbase64(sign(*key_, kInstaller, kComment));
  std::string crlf;
  // Rewrites the line ends inside the file; the extra line break below sits outside the base64, so
  // both layers are covered. The trusted comment was signed without a carriage return, so that
  // character must be dropped before the comment is verified.
  for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verifyRelease(kInstaller, base64(crlf) + "\n", key_->publicKeySetting, "1.0.1"));
}

TEST(DefaultSettings, OneHttpsEndpointAndAWellFormedKey) {
  const UpdateSettings settings = defaultUpdateSettings();
  // Must stop the test on failure, because endpoints[0] is read below.
  ASSERT_EQ(settings.endpoints.size(), 1u);
  EXPECT_TRUE(validateSettings(settings));
  // The expected ending is 20 characters long. An endpoint shorter than that would wrap the
  // subtraction and make substr throw.
  EXPECT_EQ(settings.endpoints[0].substr(settings.endpoints[0].size() - 20),
            "/updates/latest.json");
  // 152 characters are 38 groups of four, which hold 112 to 114 bytes: a whole public key file
  // with its comment line, not the bare key line.
  EXPECT_EQ(settings.pubkey.size(), 152u);
  const auto key = decodePublicKey(settings.pubkey);
  EXPECT_TRUE(key) << key.error().message;
  EXPECT_EQ(settings.installMode, InstallMode::Passive);
  EXPECT_TRUE(settings.installerArgs.empty());
}

}  // namespace
}  // namespace kezo::update
