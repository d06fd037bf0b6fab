/*
 * Makes the secret that marks the top page's messages and strips it from each message that carries
 * it.
 */
#include "kezo/shell/channel_secret.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace kezo::shell {

std::string newChannelSecret() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    // A signal may interrupt the read, and a read may return fewer bytes than asked; the loop goes
    // on until all 16 are filled.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    filled += static_cast<std::size_t>(n);
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string secret;
  for (const unsigned char b : bytes) {
    // High half first: byte 0x3f becomes "3f".
    secret += kDigits[b >> 4];
    secret += kDigits[b & 0xF];
  }
  return secret;
}

std::optional<std::string_view> messageAfterSecret(std::string_view text, std::string_view secret) {
  if (secret.empty() || text.size() < secret.size()) return std::nullopt;
  // Collects the differences of all positions without an early exit, which keeps the time
  // independent of where they lie.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    difference |= static_cast<unsigned char>(text[i] ^ secret[i]);
  }
  if (difference != 0) return std::nullopt;
  // A view into `text`, valid only as long as its buffer.
  return text.substr(secret.size());
}

}  // namespace kezo::shell
