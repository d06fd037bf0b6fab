#pragma once
// Finding the installer in downloaded bytes: a ZIP archive holding one, a setup executable or a
// Windows Installer package.

#include <string>

#include "kezo/update/expected.h"

namespace kezo::update {

enum class InstallerKind { SetupExecutable, WindowsInstallerPackage };

struct Installer {
  InstallerKind kind;
  std::string bytes;
};

bool looksLikeZip(const std::string& bytes);

Expected<Installer> findInstaller(std::string bytes);

// ".exe" or ".msi"
const char* installerExtension(InstallerKind kind);

}  // namespace kezo::update
