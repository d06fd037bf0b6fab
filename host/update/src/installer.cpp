/*
 * Works out what kind of installer a downloaded file is from its first bytes, and unpacks it first
 * if it is a ZIP archive. findInstaller is the way in: a setup executable or Windows Installer
 * package is returned where it lies, while an archive goes to unpack, which copies its first exe
 * or msi entry into the given folder. maxBytes limits only what is unpacked, not the download
 * itself.
 */
#include "kezo/update/installer.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "private_files.h"

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

// The explicit length fixes the view at 8 bytes. findInstaller reads this many, which is enough
// for the shorter ZIP and MZ checks too.
constexpr std::string_view kCompoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Nothing is written to the archive, so it is discarded rather than closed, which leaves no
// failure to handle.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// suffix must be in lower case, since only the letters of text are folded.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string zipErrorText(zip_error_t* error) {
  // Copied before zip_error_fini, which may free the text's storage.
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

Result<Installer> unpack(const std::filesystem::path& download, const std::filesystem::path& folder,
                         std::uint64_t maxBytes) {
  int code = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(
      zip_open(download.string().c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    return fail("the update archive could not be read: " + zipErrorText(&error));
  }

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // Entries are tried in archive order and the first match decides. An entry whose name cannot be
  // read is skipped, not treated as an error.
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0) {
      continue;
    }
    const std::string name = stat.name;
    const bool exe = endsWithIgnoringCase(name, "exe");
    if (!exe && !endsWithIgnoringCase(name, "msi")) continue;
    const auto kind = exe ? InstallerKind::SetupExecutable : InstallerKind::WindowsInstallerPackage;
    const std::string tooLarge = "the update archive's entry " + name + " is larger than " +
                                 std::to_string(maxBytes) + " bytes, the most accepted";
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > maxBytes) return fail(tooLarge);

    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry) return fail("the update archive's entry " + name + " could not be opened");
    // Only the kind shapes the file name: an entry called a/b/Setup.EXE becomes installer.exe
    // directly in folder, so no path from the archive is followed.
    const std::filesystem::path unpacked =
        folder / (std::string("installer") + installerExtension(kind));
    auto out = FileWriter::create(unpacked);
    if (!out) return out.error();
    std::vector<char> buffer(64 * 1024);
    std::uint64_t written = 0;
    while (true) {
      const zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (read < 0) return fail("the update archive's entry " + name + " could not be unpacked");
      if (read == 0) break;
      // The size in the directory is the archive's word; the bytes that come out are counted.
      written += static_cast<std::uint64_t>(read);
      // Checked before the write: with a limit of 100000, a first read of 65536 bytes is stored,
      // and a second full one, making 131072, fails without being written.
      if (written > maxBytes) return fail(tooLarge);
      if (auto stored = out->write(std::string_view(buffer.data(), static_cast<std::size_t>(read)));
          !stored) {
        return stored.error();
      }
    }
    // A file whose close fails is reported as an error, not returned as the installer.
    if (auto closed = out->close(); !closed) return closed.error();
    return Installer{kind, unpacked};
  }
  return fail("the update archive holds no installer (no entry ending in exe or msi)");
}

// Gives fewer bytes for a shorter file and none for one that cannot be opened, so the caller must
// check the size before indexing.
std::string firstBytes(const std::filesystem::path& file, std::size_t count) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

}  // namespace

bool looksLikeZip(const std::string& bytes) {
  // Local-file, end-of-central-directory, and data-descriptor (spanned-archive) signatures.
  if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') return false;
  return (bytes[2] == '\x03' && bytes[3] == '\x04') || (bytes[2] == '\x05' && bytes[3] == '\x06') ||
         (bytes[2] == '\x07' && bytes[3] == '\x08');
}

Result<Installer> findInstaller(const std::filesystem::path& download,
                                const std::filesystem::path& folder, std::uint64_t maxBytes) {
  const std::string bytes = firstBytes(download, kCompoundFileSignature.size());
  if (looksLikeZip(bytes)) return unpack(download, folder, maxBytes);
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
    return Installer{InstallerKind::SetupExecutable, download};
  }
  // substr clamps to the bytes there are, so a file shorter than the signature simply does not
  // match.
  if (std::string_view(bytes).substr(0, kCompoundFileSignature.size()) == kCompoundFileSignature) {
    return Installer{InstallerKind::WindowsInstallerPackage, download};
  }
  return fail(
      "the update is neither a ZIP archive, a setup executable nor a Windows Installer package");
}

const char* installerExtension(InstallerKind kind) {
  return kind == InstallerKind::SetupExecutable ? ".exe" : ".msi";
}

}  // namespace kezo::update
