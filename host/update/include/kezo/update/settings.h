#pragma once
// What the update facility is configured with, and what it knows about the running program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kezo/host/result.h"

namespace kezo::update {

// How much of its interface the installer shows.
enum class InstallMode { Passive, Quiet, BasicUi };

struct UpdateSettings {
  std::vector<std::string> endpoints;  // HTTPS addresses of release manifests, tried in order
  std::string pubkey;  // base64 of the minisign public key file releases are signed with
  InstallMode installMode = InstallMode::Passive;
  std::vector<std::string> installerArgs;  // extra arguments for the installer
  // A PEM bundle of certificate authorities to trust instead of the system's (for a private
  // update server or a test server); checks of the certificate and the host name stay on.
  std::optional<std::string> caFile;
  // The longest installer download (and installer unpacked from a ZIP archive) accepted; the
  // download goes to a file, so this bounds the disk it takes, not the memory.
  std::uint64_t maxInstallerBytes = 1024ull * 1024 * 1024;
};

// The program that asks: what the manifest's version is compared with and how platform keys
// and endpoint template variables are formed.
struct RunningProgram {
  std::string version;            // e.g. "1.0.0"
  std::string target;             // "windows" or "linux"
  std::string arch;               // "x86_64", "aarch64", ...
  std::string bundleType;         // the package kind recorded at build time, "unknown" when none
  std::vector<std::string> args;  // the program's own command-line arguments, without argv[0]
};

// The build's settings: one endpoint on the configured host, the configured key, passive installs.
UpdateSettings defaultUpdateSettings();

// This executable: its version, platform, recorded package kind and command-line arguments.
RunningProgram runningProgram();

// Fails for settings the facility will not work with: no endpoint, or one that is not HTTPS.
host::Result<void> validateSettings(const UpdateSettings& settings);

bool isHttpsUrl(const std::string& url);

}  // namespace kezo::update
