/*
 * Decides from a few header and address facts whether a request may reach the pages or the command
 * path. checkRequest first compares Host, Origin and Sec-Fetch-Site with the server's own address,
 * and only then looks for the secret in the header, the cookie or the address. The port in the
 * configuration enters both the expected origin and the cookie's name, so it must be the port
 * really bound.
 */
#include "kezo/serve/request_guard.h"

namespace kezo::serve {

namespace {
constexpr std::string_view kLoopback = "127.0.0.1";

bool matches(const GuardConfig& config, std::optional<std::string_view> candidate) {
  // Without the test for an empty secret, an empty candidate would equal it and be let in.
  return candidate && !config.secret.empty() && sameSecret(*candidate, config.secret);
}
}  // namespace

std::string serverOrigin(std::uint16_t port) {
  return "http://" + std::string(kLoopback) + ":" + std::to_string(port);
}

std::string cookieName(std::uint16_t port) {
  return "kezo_secret_" + std::to_string(port);
}

std::string setCookieValue(const GuardConfig& config) {
  // HttpOnly: no script needs it (the page keeps its own copy for the header); Strict: another
  // site's links and forms never carry it.
  return cookieName(config.port) + "=" + config.secret + "; Path=/; HttpOnly; SameSite=Strict";
}

// The result is a view into `header` and lives only as long as that text. Names must match whole:
// looking for "b" in "ab=1; b=2" passes over "ab" and gives "2".
std::optional<std::string_view> cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return std::nullopt;
}

bool sameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the full length instead of stopping at the first, so the time
  // taken does not tell where two texts of equal length differ.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

Verdict checkRequest(const GuardConfig& config, const RequestFacts& facts) {
  const std::string origin = serverOrigin(config.port);
  if (facts.host != std::string_view(origin).substr(7)) return Verdict::wrongHost;
  // An absent Origin or Sec-Fetch-Site is let through to the secret checks; only a present,
  // differing value is refused here.
  if (facts.origin && *facts.origin != origin) return Verdict::crossOrigin;
  // "none" is the player's own navigation (typed or opened address); "same-origin" the page.
  if (facts.fetchSite && *facts.fetchSite != "same-origin" && *facts.fetchSite != "none") {
    return Verdict::crossOrigin;
  }
  if (matches(config, facts.secretHeader)) return Verdict::allow;
  // Commands must carry the header; this return keeps them from being admitted by the cookie or
  // the address below.
  if (facts.isCommand) return Verdict::noSecret;
  if (facts.cookieHeader &&
      matches(config, cookieValue(*facts.cookieHeader, cookieName(config.port)))) {
    return Verdict::allow;
  }
  if (matches(config, facts.secretParam)) return Verdict::allowAndSetCookie;
  return Verdict::noSecret;
}

}  // namespace kezo::serve
