#pragma once
// Helpers for the update tests: scratch folders, files, and releases made with the real tools.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kezo::update::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string base64(std::string_view bytes);

// Runs a shell command quietly; returns its exit status.
int run(const std::string& command);
std::string shellQuote(const std::string& text);

// A minisign key pair made by the minisign tool, without a password.
struct SigningKey {
  std::filesystem::path secretKey;
  std::string publicKeySetting;  // base64 of the public key file, as the facility is configured
};
SigningKey makeSigningKey(const std::filesystem::path& directory, const std::string& name);

// Base64 of the .minisig file that minisign writes for `bytes` (prehashed unless `legacy`).
std::string sign(const SigningKey& key, std::string_view bytes, const std::string& trustedComment,
                 bool legacy = false);

// The same for a file on disk, which need not fit in memory.
std::string signFile(const SigningKey& key, const std::filesystem::path& file,
                     const std::string& trustedComment);

// A ZIP archive with these entries, in this order.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);

// Bytes that start like a setup executable or a Windows Installer package.
std::string fakeSetupExe();
std::string fakeMsi();

}  // namespace kezo::update::testing
