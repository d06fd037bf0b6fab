// Serves the pages to the player's own browser on the loopback interface and answers their
// host commands over HTTP, through the same router and command handler as the desktop shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kezo/shell/page_table.h"

namespace kezo::serve {

// Fixed, so that the pages keep one origin from one start to the next: the browser keeps a
// site's storage (history, settings) by origin, port included.
inline constexpr std::uint16_t kDefaultPort = 47813;

// Limits of one request body and one reply. A read_from answer is at most 4 MiB of text, which
// JSON escaping can at worst grow sixfold.
inline constexpr std::size_t kMaxRequestBody = 64 * 1024;
inline constexpr std::size_t kMaxReplyBody = 32 * 1024 * 1024;

inline constexpr std::string_view kCommandPath = "/ipc";

struct ServeOptions {
  std::uint16_t port = kDefaultPort;  // 0: any free port (tests)
  std::string logDir;                 // empty: the game's default folder
  bool openBrowser = true;
};

// Reads `--port N`, `--log-dir DIR`, `--no-browser` (and ignores `--serve`); nothing and a
// message in `error` for anything else.
std::optional<ServeOptions> parseServeArgs(const std::vector<std::string>& args,
                                           std::string& error);

bool wantsServe(const std::vector<std::string>& args);

// Serves until the process ends; returns the exit status when it cannot start.
int runServer(const ServeOptions& options, const shell::PageTable& pages);

}  // namespace kezo::serve
