// Where the game writes its combat logs on Linux: inside the Proton prefix of
// a Steam library, else under the XDG Documents folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kezo::host {

struct LinuxEnvironment {
  std::optional<std::string> home;             // $HOME, else the password database
  std::optional<std::string> xdgConfigHome;    // $XDG_CONFIG_HOME
  std::optional<std::string> xdgDocumentsDir;  // $XDG_DOCUMENTS_DIR
};

LinuxEnvironment linuxEnvironment();

// The first existing CombatLogs folder of the game's Proton prefix in any
// Steam library, else Documents/Star Wars - The Old Republic/CombatLogs
// (existing or not); nullopt without a home folder.
std::optional<std::string> linuxDefaultLogDir(const LinuxEnvironment& env);

// The library folders named in a steamapps/libraryfolders.vdf text, in order.
std::vector<std::string> steamLibraryFolders(std::string_view vdf);

// The Documents folder as `xdg-user-dir DOCUMENTS` gives it from the text of
// user-dirs.dirs; nullopt when the text does not name it.
std::optional<std::string> xdgDocumentsFromUserDirs(std::string_view userDirs,
                                                    const std::string& home);

}  // namespace kezo::host
