// The few operating-system calls of the serving mode.
#pragma once

#include <string>

namespace kezo::serve {

// `bytes` random bytes from the system's generator, as lowercase hex; empty if it failed.
std::string randomHex(std::size_t bytes);

// Opens `url` in the default browser without waiting for it; false if nothing could be started.
bool openInBrowser(const std::string& url);

// Text of the last socket error of this thread, and whether it means "address in use".
struct SocketError {
  bool inUse = false;
  std::string text;
};
SocketError lastSocketError();

}  // namespace kezo::serve
