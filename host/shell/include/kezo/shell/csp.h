// The Content-Security-Policy header served with every embedded page.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kezo::shell {

// Origin under which a backend that serves the command channel over plain HTTP would answer.
// The policy names it whether or not the backend uses it, so that every backend serves the
// same policy.
inline constexpr std::string_view kCommandChannelOrigin = "http://ipc.localhost";

// `scriptHashes` are the shell's own injected scripts as CSP sources ("'sha256-…'").
// 'wasm-unsafe-eval' lets the pages compile the WebAssembly core; it allows no eval of text.
std::string contentSecurityPolicy(std::span<const std::string> scriptHashes);

// The same policy for the pages served to a browser over loopback HTTP, where the commands go to
// the pages' own origin and no script is injected.
std::string servedContentSecurityPolicy();

}  // namespace kezo::shell
