// Who may talk to the loopback server. Pure decisions on the facts of one request, so that every
// rule can be tested without a socket.
//
// A page of this program is the only legitimate client: it is loaded from http://127.0.0.1:<port>
// and knows the secret created at start. Everything else is refused before any handler runs:
//   - a Host other than the loopback address and port (a DNS-rebinding page names its own host);
//   - an Origin other than the server's own, or a browser's word that the request is cross-site;
//   - a request without the secret. Pages and their assets may carry it in the address (the first
//     load), in the cookie set by that load, or in the header; commands only in the header, which
//     no other site's page can add without a preflight that the Origin rule refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kezo::serve {

inline constexpr std::string_view kSecretHeader = "X-Kezo-Secret";
inline constexpr std::string_view kSecretParam = "secret";

// What the guard reads from one request; absent headers stay empty.
struct RequestFacts {
  bool isCommand = false;  // the command endpoint, as opposed to a page or an asset
  std::string_view host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> fetchSite;  // Sec-Fetch-Site
  std::optional<std::string_view> secretHeader;
  std::optional<std::string_view> secretParam;
  std::optional<std::string_view> cookieHeader;
};

enum class Verdict {
  allow,
  allowAndSetCookie,  // a page load that brought the secret in its address
  wrongHost,
  crossOrigin,
  noSecret,
};

struct GuardConfig {
  std::uint16_t port = 0;
  std::string secret;
};

Verdict checkRequest(const GuardConfig& config, const RequestFacts& facts);

// "http://127.0.0.1:<port>"
std::string serverOrigin(std::uint16_t port);

// The cookie that carries the secret; its name holds the port, since cookies ignore ports.
std::string cookieName(std::uint16_t port);
std::string setCookieValue(const GuardConfig& config);

// The value of cookie `name` in a Cookie header, if present.
std::optional<std::string_view> cookieValue(std::string_view cookieHeader, std::string_view name);

// Compares in time that depends only on the lengths.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace kezo::serve
