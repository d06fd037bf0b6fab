#pragma once
// The command line the installer is started with.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/update/installer.h"
#include "kezo/update/settings.h"

namespace kezo::update {

struct InstallerLaunch {
  InstallerKind kind;
  std::string installerPath;
  InstallMode mode = InstallMode::Passive;
  bool restart = true;                    // the installer starts the program again when done
  std::vector<std::string> programArgs;   // passed on to the restarted program
  std::vector<std::string> extraArgs;     // configured extra installer arguments
  std::optional<std::string> systemRoot;  // SYSTEMROOT, where msiexec.exe lives
};

struct InstallerCommand {
  std::string program;     // what is started
  std::string parameters;  // its arguments, joined by single spaces
};

InstallerCommand buildInstallerCommand(const InstallerLaunch& launch);

// In double quotes when empty or holding a space, a tab or a slash; otherwise as it is.
std::string quoteProgramArgument(std::string_view argument);

}  // namespace kezo::update
