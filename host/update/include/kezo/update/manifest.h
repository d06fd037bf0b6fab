#pragma once
// The release manifest the update server answers with, and the choice of its platform entry.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kezo/host/result.h"
#include "kezo/update/semver.h"

namespace kezo::update {

struct PlatformEntry {
  std::string url;        // where the installer file is
  std::string signature;  // base64 of its minisign signature file
};

struct Manifest {
  std::string versionText;
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pubDate;  // RFC 3339, as written
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<std::string> url;        // used when "platforms" is absent
  std::optional<std::string> signature;  // used when "platforms" is absent
  nlohmann::ordered_json raw;            // as received, keys in their order
};

// The largest manifest read; a server that sends more is refused.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
// The deepest nesting of arrays and objects a manifest may have. Copying and writing JSON
// recurse once per level, so a deeper text could exhaust the stack long after reading it.
inline constexpr std::size_t kMaxManifestDepth = 64;

// Fails for a text longer than kMaxManifestBytes or nested deeper than kMaxManifestDepth,
// before any of it is built.
host::Result<Manifest> parseManifest(std::string_view jsonText);

// "2024-05-01T12:30:00Z", "2024-05-01T12:30:00.5+02:00", ...
bool isRfc3339DateTime(std::string_view text);

// Keys in the order they are looked for: target-arch-kind, then target-arch.
std::vector<std::string> platformKeys(const std::string& target, const std::string& arch,
                                      const std::string& bundleType);

host::Result<PlatformEntry> selectPlatform(const Manifest& manifest,
                                           const std::vector<std::string>& keys);

}  // namespace kezo::update
