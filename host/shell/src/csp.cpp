/*
 * Builds both policies from one template, so they differ only in the connect sources and the
 * script hashes.
 */
#include "kezo/shell/csp.h"

namespace kezo::shell {

namespace {
std::string policyWith(std::string_view connectSources, std::span<const std::string> scriptHashes) {
  std::string policy =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "connect-src ";
  policy += connectSources;
  policy += "; script-src 'self' 'wasm-unsafe-eval'";
  for (const std::string& h : scriptHashes) {
    // Each hash brings its own leading space, so an empty list leaves script-src with its two
    // fixed sources.
    policy += ' ';
    policy += h;
  }
  return policy;
}
}  // namespace

std::string contentSecurityPolicy(std::span<const std::string> scriptHashes) {
  return policyWith("ipc: " + std::string(kCommandChannelOrigin), scriptHashes);
}

std::string servedContentSecurityPolicy() {
  return policyWith("'self'", {});
}

}  // namespace kezo::shell
