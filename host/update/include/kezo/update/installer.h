#pragma once
// Finding the installer in a downloaded file: a ZIP archive holding one, a setup executable or a
// Windows Installer package.

#include <cstdint>
#include <filesystem>
#include <string>

#include "kezo/host/result.h"

namespace kezo::update {

enum class InstallerKind { SetupExecutable, WindowsInstallerPackage };

struct Installer {
  InstallerKind kind;
  std::filesystem::path file;
};

// By the first bytes of a file.
bool looksLikeZip(const std::string& bytes);

// The installer in `download`: the file itself, or a ZIP archive's first entry ending in exe or
// msi, unpacked into `folder` when it is at most `maxBytes` long.
host::Result<Installer> findInstaller(const std::filesystem::path& download,
                                      const std::filesystem::path& folder, std::uint64_t maxBytes);

// ".exe" or ".msi"
const char* installerExtension(InstallerKind kind);

}  // namespace kezo::update
