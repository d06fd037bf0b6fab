/*
 * Checks that a downloaded update was signed with the expected minisign key and for the expected
 * version. verifyRelease and verifyReleaseFile run the same steps on bytes in memory or on a file:
 * decode the key, decode the signature, verify, then compare versions. The verifying step returns
 * the trusted comment only after both Ed25519 signatures hold, and checkVersion relies on that, so
 * it must come last. A step that fails ends the check with its own error.
 */
#include "kezo/update/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

// Ends without a space, unlike kTrustedPrefix, whose space is cut off with the prefix so that the
// comment starts at its first character.
constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The static local runs sodium_init once, even with several threads. sodium_init returns 1 when
// the library was already set up, which counts as ready too.
bool initialiseSodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Surrounding white space is dropped first; a text with nothing else in it is refused, not decoded
// to zero bytes.
std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  const std::size_t first = text.find_first_not_of(space);
  text = first == std::string_view::npos
             ? std::string_view{}
             : text.substr(first, text.find_last_not_of(space) - first + 1);
  if (text.empty()) return std::nullopt;
  // Room for the largest possible result: 56 characters hold 42 bytes and get 56 / 4 * 3 + 3 = 45.
  // length then cuts the vector to what was decoded.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  // No ignored characters and no trailing rest: the whole text must be base64.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines are views into text, so the decoded bytes behind it must outlive them. A final line
// break adds no empty line, while an empty line in the middle is kept and counts towards the
// positions.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string keyIdText(const std::array<std::uint8_t, 8>& id) {
  // minisign prints the id as a little-endian number.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Goes from the last byte to the first: the id bytes 01 02 03 04 05 06 07 08 print as
  // 0807060504030201.
  for (std::size_t i = id.size(); i-- > 0;) {
    out += hex[id[i] >> 4];
    out += hex[id[i] & 15];
  }
  return out;
}

// The fields of a trusted comment are separated by tabs or spaces; "version:" names a version.
std::vector<std::string_view> namedVersions(std::string_view comment) {
  constexpr std::string_view field = "version:";
  std::vector<std::string_view> versions;
  std::size_t start = 0;
  // start may equal the size after a trailing separator; that yields one empty token, which
  // matches nothing. A comment of "timestamp:1 version:1.2.0" gives just 1.2.0.
  while (start <= comment.size()) {
    std::size_t end = comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = comment.size();
    const std::string_view token = comment.substr(start, end - start);
    if (token.substr(0, field.size()) == field) versions.push_back(token.substr(field.size()));
    start = end + 1;
  }
  return versions;
}

}  // namespace

// The text is base64 twice over: the outer layer wraps the whole key file, the inner one its key
// line. The untrusted comment line may be missing, and lines after the key are ignored.
Result<MinisignPublicKey> decodePublicKey(std::string_view encodedFile) {
  const auto file = decodeBase64(encodedFile);
  if (!file) return fail("the update public key is not base64");
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  std::vector<std::string_view> lines = splitLines(text);
  if (!lines.empty() && lines.front().substr(0, kUntrustedPrefix.size()) == kUntrustedPrefix) {
    lines.erase(lines.begin());
  }
  if (lines.empty()) return fail("the update public key holds no key");
  const auto key = decodeBase64(lines.front());
  // The 42 bytes are the two letters Ed, an 8-byte key id and the 32-byte key, hence the offsets 2
  // and 10 below.
  if (!key || key->size() != 2 + 8 + 32 || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return fail("the update public key is not a minisign Ed25519 public key");
  }
  MinisignPublicKey out;
  std::memcpy(out.keyId.data(), key->data() + 2, 8);
  std::memcpy(out.key.data(), key->data() + 10, 32);
  return out;
}

// Unlike in the key file, the untrusted comment is required, followed by the signature, the
// trusted comment and the signature over that comment. Only the format is checked here; nothing
// has been verified yet when this returns.
Result<MinisignSignature> decodeSignature(std::string_view encodedFile) {
  const auto file = decodeBase64(encodedFile);
  if (!file) return fail("the update signature is not base64");
  const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.size() < 4 || lines[0].substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix ||
      lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return fail("the update signature is not a minisign signature file");
  }
  const auto signature = decodeBase64(lines[1]);
  // The 74 bytes are two letters, the key id and a 64-byte signature. Ed means the file's own
  // bytes were signed, ED their hash; prehashed carries this choice to the verifying functions.
  if (!signature || signature->size() != 2 + 8 + 64 || (*signature)[0] != 'E' ||
      ((*signature)[1] != 'd' && (*signature)[1] != 'D')) {
    return fail("the update signature is not a minisign Ed25519 signature");
  }
  const auto global = decodeBase64(lines[3]);
  if (!global || global->size() != 64)
    return fail("the update signature's trusted comment signature is malformed");

  MinisignSignature out;
  out.prehashed = (*signature)[1] == 'D';
  std::memcpy(out.keyId.data(), signature->data() + 2, 8);
  std::memcpy(out.signature.data(), signature->data() + 10, 64);
  // The prefix is left off because the global signature does not cover it.
  out.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::memcpy(out.globalSignature.data(), global->data(), 64);
  return out;
}

namespace {

// What the signature covers: the file's BLAKE2b-512 hash for a prehashed signature, else the
// file's bytes.
Result<std::string> checkSigned(std::string_view message, const MinisignSignature& signature,
                                const MinisignPublicKey& key) {
  if (!initialiseSodium()) return fail("the signature library could not start");
  // Gives a wrong key its own message; otherwise it would show up only as a signature that does
  // not match.
  if (signature.keyId != key.keyId) {
    return fail("the update was signed with another key (" + keyIdText(signature.keyId) +
                ", expected " + keyIdText(key.keyId) + ")");
  }
  if (crypto_sign_verify_detached(signature.signature.data(),
                                  reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0) {
    return fail("the update's signature does not match the downloaded file");
  }
  // The global signature covers the 64 signature bytes followed by the comment text. That ties the
  // comment to this one signature: a genuine comment taken from another release fails here.
  std::vector<unsigned char> signedComment(signature.signature.begin(), signature.signature.end());
  signedComment.insert(signedComment.end(), signature.trustedComment.begin(),
                       signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.globalSignature.data(), signedComment.data(),
                                  signedComment.size(), key.key.data()) != 0) {
    return fail("the update signature's trusted comment does not verify");
  }
  return signature.trustedComment;
}

// A comment may name several versions, and each must equal version as text, so v1.2.0 does not
// match 1.2.0. Naming none is refused as well.
Result<void> checkVersion(std::string_view comment, std::string_view version) {
  const auto versions = namedVersions(comment);
  if (versions.empty()) return fail("the update signature's trusted comment names no version");
  for (const std::string_view named : versions) {
    if (named != version) {
      return fail("the update signature is for version " + std::string(named) + ", not " +
                  std::string(version));
    }
  }
  return {};
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

Result<std::string> verifySignature(std::string_view data, const MinisignSignature& signature,
                                    const MinisignPublicKey& key) {
  if (!initialiseSodium()) return fail("the signature library could not start");
  // A prehashed signature is checked against the 64-byte hash in place of the data, the same hash
  // verifyFileSignature computes in pieces.
  if (!signature.prehashed) return checkSigned(data, signature, key);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                     data.size(), nullptr, 0);
  return checkSigned(std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()),
                     signature, key);
}

Result<std::string> verifyFileSignature(const std::filesystem::path& file,
                                        const MinisignSignature& signature,
                                        const MinisignPublicKey& key) {
  if (!initialiseSodium()) return fail("the signature library could not start");
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.string().c_str(), "rb"));
  if (!in) return fail("the downloaded update could not be read back: " + file.string());
  std::vector<char> buffer(64 * 1024);
  std::string whole;  // only for a signature over the bytes themselves
  crypto_generichash_state state;
  // No key, and the full 64 bytes of output; crypto_generichash_final must be given the same size.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (got == 0) break;
    if (signature.prehashed) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), got);
    } else {
      // A signature over the plain bytes needs them all in memory at once, so the limit is tested
      // before whole grows. A prehashed file has no such limit, as only one 64 KiB buffer of it is
      // held.
      if (whole.size() + got > kMaxUnhashedSignedBytes) {
        return fail("the update is signed without prehashing, which is accepted only up to " +
                    std::to_string(kMaxUnhashedSignedBytes) +
                    " bytes; sign it with minisign's default (prehashed) signatures");
      }
      whole.append(buffer.data(), got);
    }
  }
  // fread gives 0 both at the end and on an error. Without this test a partly read file would be
  // checked as if it were whole and reported as a mismatch.
  if (std::ferror(in.get())) {
    return fail("the downloaded update could not be read back: " + file.string());
  }
  if (!signature.prehashed) return checkSigned(whole, signature, key);
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return checkSigned(std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()),
                     signature, key);
}

// A valid signature alone does not show which version the data is: an older, properly signed file
// offered under a newer version number passes verifySignature and is stopped by checkVersion.
Result<void> verifyRelease(std::string_view data, std::string_view encodedSignature,
                           std::string_view encodedPublicKey, std::string_view version) {
  const auto key = decodePublicKey(encodedPublicKey);
  if (!key) return key.error();
  const auto signature = decodeSignature(encodedSignature);
  if (!signature) return signature.error();
  const auto comment = verifySignature(data, *signature, *key);
  if (!comment) return comment.error();
  return checkVersion(*comment, version);
}

Result<void> verifyReleaseFile(const std::filesystem::path& file, std::string_view encodedSignature,
                               std::string_view encodedPublicKey, std::string_view version) {
  const auto key = decodePublicKey(encodedPublicKey);
  if (!key) return key.error();
  const auto signature = decodeSignature(encodedSignature);
  if (!signature) return signature.error();
  const auto comment = verifyFileSignature(file, *signature, *key);
  if (!comment) return comment.error();
  return checkVersion(*comment, version);
}

}  // namespace kezo::update
