/*
 * Looks up stored pages by path and prepares what is needed to serve them. pageKeyFor turns a
 * request path into a key with a leading slash, and findPage hashes such a key into one slot of
 * the table, which leads to the entry. decompressPage unpacks an entry's Brotli stream where the
 * decoder is built in, and mimeTypeFor picks a content type from the extension alone. No function
 * here keeps state, and the caller owns the table.
 */
#include "kezo/shell/page_table.h"

#ifndef KEZO_NO_BROTLI_DECODER
#include <brotli/decode.h>
#endif

#include <array>
#include <utility>

namespace kezo::shell {

const PageEntry* findPage(const PageTable& table, std::string_view path) {
  if (table.slots.empty()) return nullptr;
  const std::size_t slot = pathHash(path, table.seed) % table.slots.size();
  const std::int32_t index = table.slots[slot];
  // A negative index marks a slot without an entry.
  if (index < 0 || static_cast<std::size_t>(index) >= table.entries.size()) return nullptr;
  const PageEntry& entry = table.entries[static_cast<std::size_t>(index)];
  // An unknown path can hash to an occupied slot, so only the stored path decides.
  return entry.path == path ? &entry : nullptr;
}

std::optional<std::string> decompressPage(const PageEntry& entry) {
#ifdef KEZO_NO_BROTLI_DECODER
  // A build without the decoder (Windows) serves the stored streams to browsers, which decode
  // them themselves.
  (void)entry;
  return std::nullopt;
#else
  std::string out(entry.size, '\0');
  // On input this is the room in the buffer, on output the number of bytes written, which the
  // check below compares with the recorded size.
  std::size_t decodedSize = entry.size;
  // An empty file still has a one-byte stream; the output buffer must not be null.
  auto* dest = reinterpret_cast<std::uint8_t*>(out.data());
  std::uint8_t scratch = 0;
  if (entry.size == 0) dest = &scratch;
  const BrotliDecoderResult r =
      BrotliDecoderDecompress(entry.compressedSize, entry.data, &decodedSize, dest);
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != entry.size) return std::nullopt;
  return out;
#endif
}

std::string_view mimeTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".webp", "image/webp"},
  }};
  // The dot must come after the last slash: "/v1.2/readme" has no extension and gets the fallback
  // type.
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view ext = path.substr(dot);
    for (const auto& [e, type] : kTypes) {
      if (e.size() != ext.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < e.size() && same; ++i) {
        char c = ext[i];
        // Only ASCII capitals are folded, so "/A.PNG" matches ".png"; the table's extensions must
        // stay lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        same = c == e[i];
      }
      if (same) return type;
    }
  }
  return "application/octet-stream";
}

std::string pageKeyFor(std::string_view requestPath) {
  if (requestPath.empty() || requestPath == "/") return "/index.html";
  if (requestPath.front() != '/') return "/" + std::string(requestPath);
  return std::string(requestPath);
}

}  // namespace kezo::shell
