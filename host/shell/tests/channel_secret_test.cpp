/*
 * Tests the secret that marks a page's messages: its form, and the check that strips it from the
 * front of a message. A message passes only if it begins with the whole secret, and what follows
 * is handed on.
 */
#include "kezo/shell/channel_secret.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kezo::shell {
namespace {

TEST(ChannelSecret, IsFreshHexadecimalAtEveryStart) {
  const std::string a = newChannelSecret(), b = newChannelSecret();
  // 32 hexadecimal digits stand for 128 bits.
  ASSERT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

TEST(ChannelSecret, OnlyMessagesThatBeginWithItPass) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  const std::string call = R"({"cmd":"read_from"})";
  struct Case {
    std::string name, text, secret;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"with the secret", secret + call, secret, call},
      {"the secret alone", secret, secret, ""},
      {"without it (a frame's call)", call, secret, std::nullopt},
      {"one digit off", "1" + secret.substr(1) + call, secret, std::nullopt},
      {"last digit off", secret.substr(0, 31) + "0" + call, secret, std::nullopt},
      {"cut short", secret.substr(0, 31), secret, std::nullopt},
      {"empty secret admits nothing", call, "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = messageAfterSecret(c.text, c.secret);
    // Stops the test on a mismatch, so that *c.expected below is never read while empty.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(*got, *c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace kezo::shell
