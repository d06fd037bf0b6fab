// Any bytes as the update server's manifest: reading must neither crash nor overflow the stack,
// and what it accepts must survive what the facility does with it (the copy handed to the page,
// written out as JSON) and read the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kezo/update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = kezo::update::parseManifest(text);
  if (!manifest) return 0;
  const nlohmann::ordered_json copy = manifest->raw;
  const std::string written = copy.dump();
  if (written.size() > kezo::update::kMaxManifestBytes) return 0;  // escapes may lengthen it
  const auto again = kezo::update::parseManifest(written);
  if (!again || again->versionText != manifest->versionText || again->notes != manifest->notes ||
      again->pubDate != manifest->pubDate || again->url != manifest->url ||
      again->signature != manifest->signature ||
      again->platforms.has_value() != manifest->platforms.has_value()) {
    std::abort();
  }
  return 0;
}
