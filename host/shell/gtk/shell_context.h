// Everything the shell needs to run, fixed before the event loop starts: the identity, the
// window table, the page table, the security policy and the shell's own scripts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kezo/shell/identity.h"
#include "kezo/shell/page_table.h"
#include "kezo/shell/window_table.h"

namespace kezo::shell::gtk {

struct InjectedScript {
  std::string label;  // the window it is injected into; empty for every window
  std::string source;
};

struct ShellContext {
  AppIdentity identity = kIdentity;
  const PageTable* pages = nullptr;
  std::vector<InjectedScript> scripts;
  std::string contentSecurityPolicy;
  // What the top-level pages prefix their command messages with (see channel_secret.h).
  std::string channelSecret;
};

// The CSP source of a script: "'sha256-<base64 of its SHA-256>'".
std::string scriptHashSource(const std::string& source);

// Fails (nothing) when the page table lacks a window's page or no secret can be made.
std::optional<ShellContext> buildShellContext(const PageTable& pages, std::string& error);

}  // namespace kezo::shell::gtk
