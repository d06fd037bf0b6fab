#include "kezo/shell/csp.h"

namespace kezo::shell {

std::string contentSecurityPolicy(std::span<const std::string> scriptHashes) {
  std::string policy =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "connect-src ipc: ";
  policy += kCommandChannelOrigin;
  policy += "; script-src 'self' 'wasm-unsafe-eval'";
  for (const std::string& h : scriptHashes) {
    policy += ' ';
    policy += h;
  }
  return policy;
}

}  // namespace kezo::shell
