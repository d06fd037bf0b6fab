// The pages built into the executable: each file of the built user interface, Brotli-compressed,
// looked up by its path through a perfect hash computed when the table was generated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kezo::shell {

struct PageEntry {
  std::string_view path;  // begins with "/"
  std::string_view mime;
  const unsigned char* data;  // Brotli stream
  std::size_t compressedSize;
  std::size_t size;  // bytes once decompressed
};

struct PageTable {
  std::span<const PageEntry> entries;
  std::span<const std::int32_t> slots;  // hash slot → index into entries, or -1
  std::uint32_t seed = 0;
};

// Seeded FNV-1a with a final mix (the low bits of plain FNV-1a never depend on the seed's high
// bits); the generator picks the seed at which no two paths share a slot.
constexpr std::uint32_t pathHash(std::string_view path, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ seed;
  for (char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  h ^= seed;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// The entry whose path is exactly `path`, or nullptr.
const PageEntry* findPage(const PageTable& table, std::string_view path);

// The entry's bytes as built; nothing when the stored stream is damaged.
std::optional<std::string> decompressPage(const PageEntry& entry);

// The media type served for a path, by its extension; "application/octet-stream" when unknown.
std::string_view mimeTypeFor(std::string_view path);

// Maps the path of a request to the table key: "/" and "" name the main page.
std::string pageKeyFor(std::string_view requestPath);

// The table generated from the built user interface (or a placeholder without it).
const PageTable& embeddedPages();

}  // namespace kezo::shell
