#pragma once
// Handing over to the installer: writing it to a temporary file and starting it.

#include <filesystem>
#include <memory>

#include "kezo/host/result.h"
#include "kezo/update/installer.h"
#include "kezo/update/installer_args.h"

namespace kezo::update {

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // On Windows a successful start ends the program and never returns.
  virtual host::Result<void> start(const InstallerCommand& command) = 0;
};

// ShellExecuteW on Windows; elsewhere a launcher that fails with a text saying why.
std::unique_ptr<InstallerLauncher> platformLauncher();

// A new file with a name nobody else has, in `directory`, with the installer's extension.
host::Result<std::filesystem::path> writeTemporaryInstaller(const Installer& installer,
                                                            const std::filesystem::path& directory);

}  // namespace kezo::update
