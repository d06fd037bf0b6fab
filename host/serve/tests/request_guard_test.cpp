/*
 * Tests the request guard as plain data, without a server or socket. Two builders make a page
 * request and a command request, and `with` changes a copy of one of them for each case. The table
 * then compares checkRequest's verdict with the expected one, and two smaller tests cover an empty
 * secret and the reading and writing of the cookie.
 */
#include "kezo/serve/request_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kezo::serve {
namespace {

// The port here must agree with the one in the host, origin and cookie texts below, since the
// guard derives its expected values from it.
const GuardConfig kConfig{47813, "5ecret5ecret5ecret"};
constexpr std::string_view kHost = "127.0.0.1:47813";
constexpr std::string_view kOrigin = "http://127.0.0.1:47813";
// Another cookie stands in front, so the guard has to step past it to find its own.
constexpr std::string_view kCookie = "theme=dark; kezo_secret_47813=5ecret5ecret5ecret";

struct Case {
  std::string name;
  RequestFacts facts;
  Verdict expected;
};

// A page opened by the player's own navigation: right host, no Origin, no secret. It is refused as
// it stands, so a case that expects admission has to add the secret itself.
RequestFacts page() {
  RequestFacts f;
  f.host = kHost;
  f.fetchSite = "none";
  return f;
}

// A command that passes every check. It carries the cookie as well as the header, so that taking
// the header away shows that the cookie alone does not admit a command.
RequestFacts command() {
  RequestFacts f;
  f.isCommand = true;
  f.host = kHost;
  f.origin = kOrigin;
  f.fetchSite = "same-origin";
  // A view into kConfig, which lives for the whole run, so the facts stay valid after this
  // function returns.
  f.secretHeader = kConfig.secret;
  f.cookieHeader = kCookie;
  return f;
}

// Takes the facts by value, so an edit touches just this case's copy and the cases stay
// independent of each other.
template <class Edit>
RequestFacts with(RequestFacts f, Edit edit) {
  edit(f);
  return f;
}

TEST(RequestGuard, DecidesEveryKindOfRequest) {
  // In the refusals for host and origin the rest of the command stays valid, secret included, so
  // the verdict comes from the changed fact. The order of the checks shows too: a wrong host is
  // reported although the header holds the right secret.
  const std::vector<Case> cases = {
      {"first page load with the secret in the address",
       with(page(), [](auto& f) { f.secretParam = "5ecret5ecret5ecret"; }),
       Verdict::allowAndSetCookie},
      {"asset with the cookie", with(page(), [](auto& f) { f.cookieHeader = kCookie; }),
       Verdict::allow},
      {"command with the header", command(), Verdict::allow},
      {"page without any secret", page(), Verdict::noSecret},
      {"page with a wrong secret in the address",
       with(page(), [](auto& f) { f.secretParam = "5ecret5ecret5ecreX"; }), Verdict::noSecret},
      {"page with a prefix of the secret", with(page(), [](auto& f) { f.secretParam = "5ecret"; }),
       Verdict::noSecret},
      {"page with an empty secret", with(page(), [](auto& f) { f.secretParam = ""; }),
       Verdict::noSecret},
      {"cookie of another port",
       with(page(), [](auto& f) { f.cookieHeader = "kezo_secret_1234=5ecret5ecret5ecret"; }),
       Verdict::noSecret},
      {"command with the cookie but no header",
       with(command(), [](auto& f) { f.secretHeader.reset(); }), Verdict::noSecret},
      {"command with the secret in the address only",
       with(command(),
            [](auto& f) {
              f.secretHeader.reset();
              // The right secret, but in the one place where a command may not bring it.
              f.secretParam = kConfig.secret;
            }),
       Verdict::noSecret},
      {"command with a wrong header", with(command(), [](auto& f) { f.secretHeader = "nope"; }),
       Verdict::noSecret},
      {"rebinding: a name that resolves to loopback",
       with(command(), [](auto& f) { f.host = "attacker.example:47813"; }), Verdict::wrongHost},
      {"localhost instead of the address the program gave",
       with(command(), [](auto& f) { f.host = "localhost:47813"; }), Verdict::wrongHost},
      {"another port", with(command(), [](auto& f) { f.host = "127.0.0.1:8080"; }),
       Verdict::wrongHost},
      {"no Host header", with(command(), [](auto& f) { f.host = ""; }), Verdict::wrongHost},
      {"Host without the port", with(command(), [](auto& f) { f.host = "127.0.0.1"; }),
       Verdict::wrongHost},
      {"another origin", with(command(), [](auto& f) { f.origin = "http://evil.example"; }),
       Verdict::crossOrigin},
      {"the same host on another port",
       with(command(), [](auto& f) { f.origin = "http://127.0.0.1:8080"; }), Verdict::crossOrigin},
      {"an opaque origin", with(command(), [](auto& f) { f.origin = "null"; }),
       Verdict::crossOrigin},
      {"the browser says cross-site",
       with(page(),
            [](auto& f) {
              f.fetchSite = "cross-site";
              // The cookie is the valid one, so this request would be admitted if the browser's
              // cross-site mark were ignored.
              f.cookieHeader = kCookie;
            }),
       Verdict::crossOrigin},
      {"the browser says same-site (another port of this host)",
       with(command(), [](auto& f) { f.fetchSite = "same-site"; }), Verdict::crossOrigin},
  };
  for (const Case& c : cases) {
    // The name is printed on failure, to tell which row of the table broke.
    EXPECT_EQ(checkRequest(kConfig, c.facts), c.expected) << c.name;
  }
}

TEST(RequestGuard, AnEmptySecretAdmitsNobody) {
  // Two empty texts compare as equal, so without the guard's own test for an empty secret both
  // requests below would be allowed.
  const GuardConfig empty{47813, ""};
  EXPECT_EQ(checkRequest(empty, with(command(), [](auto& f) { f.secretHeader = ""; })),
            Verdict::noSecret);
  EXPECT_EQ(checkRequest(empty, with(page(), [](auto& f) { f.secretParam = ""; })),
            Verdict::noSecret);
}

TEST(RequestGuard, ReadsTheCookieByItsExactName) {
  EXPECT_EQ(cookieValue("a=1; b=2", "b"), std::optional<std::string_view>("2"));
  // No space follows the semicolon here, and "ab" ends in the name sought: neither may confuse the
  // search.
  EXPECT_EQ(cookieValue("ab=1;b=2", "b"), std::optional<std::string_view>("2"));
  // The name has to match from its first character, so "xb" is not "b".
  EXPECT_EQ(cookieValue("xb=1", "b"), std::nullopt);
  EXPECT_EQ(cookieValue("", "b"), std::nullopt);
  EXPECT_EQ(setCookieValue(kConfig),
            "kezo_secret_47813=5ecret5ecret5ecret; Path=/; HttpOnly; SameSite=Strict");
}

}  // namespace
}  // namespace kezo::serve
