#pragma once
// Verification of minisign signatures: Ed25519 over the file ("Ed") or over its BLAKE2b-512
// hash ("ED"), the key id, and the signature over the trusted comment.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "kezo/host/result.h"

namespace kezo::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 64> signature{};
  std::string trustedComment;
  std::array<std::uint8_t, 64> globalSignature{};  // over signature + trusted comment
};

// `encodedFile` is the base64 of a public key file ("untrusted comment: ..." and the key line).
host::Result<MinisignPublicKey> decodePublicKey(std::string_view encodedFile);

// `encodedFile` is the base64 of a .minisig file.
host::Result<MinisignSignature> decodeSignature(std::string_view encodedFile);

// Checks key id, the file's signature and the trusted comment's; yields the trusted comment.
host::Result<std::string> verifySignature(std::string_view data, const MinisignSignature& signature,
                                          const MinisignPublicKey& key);

// A signature over a file's bytes themselves (minisign -l) needs the whole file at once, so it is
// accepted only for files up to this size; prehashed signatures (the default) for any size.
inline constexpr std::uint64_t kMaxUnhashedSignedBytes = 64ull * 1024 * 1024;

// verifySignature for the contents of a file, read in pieces.
host::Result<std::string> verifyFileSignature(const std::filesystem::path& file,
                                              const MinisignSignature& signature,
                                              const MinisignPublicKey& key);

// The release rule: the signature decodes, verifies with the key and its trusted comment names
// `version` in a "version:" field (and no other version), so an old signed installer cannot be
// passed off as a newer release.
host::Result<void> verifyRelease(std::string_view data, std::string_view encodedSignature,
                                 std::string_view encodedPublicKey, std::string_view version);

// verifyRelease for the contents of a file, which is never held whole in memory when its
// signature is prehashed.
host::Result<void> verifyReleaseFile(const std::filesystem::path& file,
                                     std::string_view encodedSignature,
                                     std::string_view encodedPublicKey, std::string_view version);

}  // namespace kezo::update
