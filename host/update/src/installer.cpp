#include "kezo/update/installer.h"

#include <zip.h>

#include <memory>

namespace kezo::update {

namespace {

constexpr std::string_view kCompoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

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
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

Expected<Installer> unpack(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr)
    return fail("the update archive could not be read: " + zipErrorText(&error));
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    return fail("the update archive could not be read: " + zipErrorText(&error));
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0) {
      continue;
    }
    const std::string_view name = stat.name;
    const bool exe = endsWithIgnoringCase(name, "exe");
    if (!exe && !endsWithIgnoringCase(name, "msi")) continue;

    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry)
      return fail("the update archive's entry " + std::string(name) + " could not be opened");
    std::string content;
    char buffer[64 * 1024];
    while (true) {
      const zip_int64_t read = zip_fread(entry.get(), buffer, sizeof buffer);
      if (read < 0)
        return fail("the update archive's entry " + std::string(name) + " could not be unpacked");
      if (read == 0) break;
      content.append(buffer, static_cast<std::size_t>(read));
    }
    return Installer{exe ? InstallerKind::SetupExecutable : InstallerKind::WindowsInstallerPackage,
                     std::move(content)};
  }
  return fail("the update archive holds no installer (no entry ending in exe or msi)");
}

}  // namespace

bool looksLikeZip(const std::string& bytes) {
  // Local-file, end-of-central-directory, and data-descriptor (spanned-archive) signatures.
  if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K') return false;
  return (bytes[2] == '\x03' && bytes[3] == '\x04') || (bytes[2] == '\x05' && bytes[3] == '\x06') ||
         (bytes[2] == '\x07' && bytes[3] == '\x08');
}

Expected<Installer> findInstaller(std::string bytes) {
  if (looksLikeZip(bytes)) return unpack(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
    return Installer{InstallerKind::SetupExecutable, std::move(bytes)};
  }
  if (std::string_view(bytes).substr(0, kCompoundFileSignature.size()) == kCompoundFileSignature) {
    return Installer{InstallerKind::WindowsInstallerPackage, std::move(bytes)};
  }
  return fail(
      "the update is neither a ZIP archive, a setup executable nor a Windows Installer package");
}

const char* installerExtension(InstallerKind kind) {
  return kind == InstallerKind::SetupExecutable ? ".exe" : ".msi";
}

}  // namespace kezo::update
