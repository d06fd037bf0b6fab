// Which frame of a page may call the host. Every frame of a web view, the page's own and any
// frame inside it, sees the same message channel, and the channel does not say which frame
// posted. So the shell gives the top-level page alone a per-start secret (through a script
// injected into the top frame only) that prefixes each message; a message without it is
// refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kezo::shell {

// 32 hexadecimal digits from the system's random source; empty when it cannot give any.
std::string newChannelSecret();

// The command message after the secret, or nothing when `text` does not begin with it (an empty
// secret admits nothing). Compared in time independent of where the texts differ.
std::optional<std::string_view> messageAfterSecret(std::string_view text, std::string_view secret);

}  // namespace kezo::shell
