/*
 * Gives the update tests scratch folders, file access, and signatures and archives made with
 * minisign and libzip. A test makes a key in a folder with makeSigningKey, then passes it to sign
 * or signFile, which run the tool through run and return the signature file as base64. The signing
 * functions keep their working files beside the secret key, so that folder must outlive the key's
 * use. Setup failures throw.
 */
#include "test_tools.h"

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kezo::update::testing {

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kezo-update-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL: 3 bytes need 5 characters here, cut to 4 below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

int run(const std::string& command) {
  const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
  // A command ended by a signal has no exit status and gives -1, so callers comparing with 0 treat
  // it as failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
  // quote added and the quoting reopened: a'b becomes 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

SigningKey makeSigningKey(const std::filesystem::path& directory, const std::string& name) {
  const auto pub = directory / (name + ".pub");
  const auto sec = directory / (name + ".key");
  if (run("minisign -G -W -f -p " + shellQuote(pub.string()) + " -s " + shellQuote(sec.string())) !=
      0) {
    throw std::runtime_error("minisign -G failed");
  }
  return SigningKey{sec, base64(readFile(pub))};
}

std::string sign(const SigningKey& key, std::string_view bytes, const std::string& trustedComment,
                 bool legacy) {
  // The names are fixed, so calls sharing a key folder overwrite each other's files and must not
  // overlap.
  const auto file = key.secretKey.parent_path() / "to-sign";
  const auto signature = key.secretKey.parent_path() / "to-sign.minisig";
  writeFile(file, bytes);
  // Removes the signature of an earlier call, so that what is read back below can only come from
  // this run.
  std::filesystem::remove(signature);
  const std::string command = std::string("minisign -S") + (legacy ? " -l" : "") + " -s " +
                              shellQuote(key.secretKey.string()) + " -m " +
                              shellQuote(file.string()) + " -x " + shellQuote(signature.string()) +
                              " -t " + shellQuote(trustedComment);
  if (run(command) != 0) throw std::runtime_error("minisign -S failed");
  return base64(readFile(signature));
}

// Hands minisign the file's own path instead of writing a copy as sign does; just the small
// signature is read into memory.
std::string signFile(const SigningKey& key, const std::filesystem::path& file,
                     const std::string& trustedComment) {
  const auto signature = key.secretKey.parent_path() / "to-sign-file.minisig";
  std::filesystem::remove(signature);
  if (run("minisign -S -s " + shellQuote(key.secretKey.string()) + " -m " +
          shellQuote(file.string()) + " -x " + shellQuote(signature.string()) + " -t " +
          shellQuote(trustedComment)) != 0) {
    throw std::runtime_error("minisign -S failed");
  }
  return base64(readFile(signature));
}

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  char pattern[] = "/tmp/kezo-update-zip-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // Only the unique name is needed, as libzip opens the file by path. ZIP_TRUNCATE makes it start
  // a new archive rather than try to read the empty file as one.
  close(fd);
  int error = 0;
  zip_t* archive = zip_open(pattern, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  for (const auto& [name, content] : entries) {
    // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it and reads
    // it in zip_close, so entries must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      throw std::runtime_error("zip_file_add failed");
    }
  }
  // The archive is written out here, so its bytes can be read only after this succeeds.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  std::string bytes = readFile(pattern);
  std::filesystem::remove(pattern);
  return bytes;
}

std::string fakeSetupExe() {
  // The explicit length carries the text past the NUL, where a plain C string would end after
  // three bytes.
  return std::string("MZ\x90\x00 setup executable", 20);
}
std::string fakeMsi() {
  return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 installer package", 26);
}

}  // namespace kezo::update::testing
