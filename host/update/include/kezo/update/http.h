#pragma once
// HTTPS GET with libcurl: no other scheme, certificate and host-name checks always on.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kezo/host/result.h"

namespace kezo::update {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct DownloadEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind;
  std::optional<std::uint64_t> contentLength;  // Started: the total, when the server names it
  std::uint64_t chunkLength = 0;               // Progress: bytes of this chunk
};

struct HttpRequest {
  std::string url;
  Headers headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::optional<std::string> caFile;
  std::function<void(const DownloadEvent&)> onEvent;
  const std::atomic<bool>* cancel = nullptr;  // set it to abort a transfer in flight
  // The most bytes of body taken; a longer answer stops there, marked tooLarge.
  std::optional<std::uint64_t> maxBytes;
  // When set, the body goes here piece by piece instead of into the response; a failure it
  // returns ends the transfer with that failure.
  std::function<host::Result<void>(std::string_view piece)> sink;
};

struct HttpResponse {
  long status = 0;
  std::string body;       // empty when the request had a sink
  bool tooLarge = false;  // the body passed maxBytes: what was received is incomplete
};

// Answers are asked for and taken only without content encoding: nothing the server sends is
// inflated here, so a small compressed answer cannot grow into gigabytes. An answer sent with
// a content encoding anyway fails.
//
// Fails for an address that is not HTTPS, a transport or TLS failure; any status is a response.
host::Result<HttpResponse> httpGet(const HttpRequest& request);

bool hasHeader(const Headers& headers, std::string_view name);

// The request's headers, with Accept set to `accept` unless the caller chose one.
Headers withDefaultAccept(Headers headers, std::string_view accept);

}  // namespace kezo::update
