#pragma once
// Semantic versions: parsing and their order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kezo::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers after "-"
  std::vector<std::string> build;       // dot-separated identifiers after "+"
};

// Strict "MAJOR.MINOR.PATCH[-PRE][+BUILD]": no leading "v", no leading zeros in numbers.
std::optional<Version> parseVersion(std::string_view text);

// Negative, zero or positive. Major, minor and patch numerically; a pre-release is below the
// plain version; pre-release identifiers compare one by one (numbers numerically and below
// words, words by ASCII, a shorter list first); when all that is equal, the build metadata decides
// in the same way (none below any).
int compareVersions(const Version& a, const Version& b);

}  // namespace kezo::update
