/*
 * Assembles the shell's start-up data in dependent steps: the secret goes into each window's
 * bootstrap script, and the finished scripts are hashed into the content security policy. Changing
 * a script's text after buildShellContext has hashed it would leave the policy with a hash that no
 * longer matches.
 */
#include "shell_context.h"

#include <glib.h>

#include "injected_scripts.h"
#include "kezo/shell/channel_secret.h"
#include "kezo/shell/csp.h"

namespace kezo::shell::gtk {

std::string scriptHashSource(const std::string& source) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(source.data()),
                    static_cast<gssize>(source.size()));
  guint8 digest[32];
  // In: the buffer's capacity; out: the bytes written, 32 for SHA-256, which become 44 base64
  // characters.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

std::optional<ShellContext> buildShellContext(const PageTable& pages, std::string& error) {
  ShellContext context;
  // Only the address is kept, so the page table must outlive the context.
  context.pages = &pages;
  context.channelSecret = newChannelSecret();
  if (context.channelSecret.empty()) {
    error = "no random bytes for the command channel's secret";
    return std::nullopt;
  }
  for (const WindowConfig& w : kWindowTable) {
    if (!findPage(pages, "/" + std::string(w.url))) {
      error = "the embedded pages lack /" + std::string(w.url);
      return std::nullopt;
    }
    context.scripts.push_back(
        {std::string(w.label), bootstrapScript(w.label, context.channelSecret)});
  }
  // The empty label marks this script for every window, so it is added once, after the loop.
  context.scripts.push_back({"", std::string(dragRegionScript())});
  std::vector<std::string> hashes;
  for (const InjectedScript& s : context.scripts) hashes.push_back(scriptHashSource(s.source));
  context.contentSecurityPolicy = contentSecurityPolicy(hashes);
  return context;
}

}  // namespace kezo::shell::gtk
