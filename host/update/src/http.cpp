/*
 * Fetches one HTTPS address with libcurl and hands the body back whole or, chunk by chunk, to a
 * sink. httpGet sets up the handle, then blocks in curl_easy_perform while libcurl calls onBody
 * for data and onProgress to ask about cancelling. The callbacks can only stop the transfer, not
 * return an error text, so onBody notes its reason in a shared Transfer, and httpGet reads those
 * notes afterwards to pick the result. A listener gets Started once, Progress for each accepted
 * chunk, and Finished only on success.
 */
#include "kezo/update/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

#include "kezo/update/settings.h"

namespace kezo::update {

using host::fail;
using host::Result;

namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's global setup must come before the first handle is made; call_once makes concurrent
// first requests wait for the single run.
void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds ASCII letters only, whatever the locale, which suits header names; other bytes pass
// through unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Lives on httpGet's stack for one request and reaches both callbacks as their user pointer.
// received never exceeds maxBytes when a limit is set; encoding, tooLarge and sinkFailure each
// record why onBody refused data.
struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  std::string body;
  std::uint64_t received = 0;
  bool started = false;
  bool tooLarge = false;
  std::optional<std::string> encoding;  // a content encoding the answer came with
  std::optional<std::string> sinkFailure;
};

// The answer's content encoding, unless it has none (or "identity").
std::optional<std::string> contentEncoding(CURL* handle) {
  curl_header* header = nullptr;
  // -1: the last request of a redirect chain, the one whose body this is.
  if (curl_easy_header(handle, "Content-Encoding", 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      header == nullptr || header->value == nullptr) {
    return std::nullopt;
  }
  std::string value = header->value;
  if (value.empty() || equalsIgnoringCase(value, "identity")) return std::nullopt;
  return value;
}

// Called for the first accepted chunk and again after a successful transfer, so an empty body
// still gets Started before Finished. contentLength stays empty when libcurl reports -1, meaning
// the length is unknown.
void startOnce(Transfer& transfer) {
  if (transfer.started) return;
  transfer.started = true;
  if (!transfer.request->onEvent) return;
  DownloadEvent event{DownloadEvent::Kind::Started, std::nullopt, 0};
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    event.contentLength = static_cast<std::uint64_t>(length);
  }
  transfer.request->onEvent(event);
}

// Returning less than was given stops the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const HttpRequest& request = *transfer.request;
  // These checks run only until the first chunk is accepted; a body refused here never sends
  // Started.
  if (!transfer.started) {
    transfer.encoding = contentEncoding(transfer.handle);
    if (transfer.encoding) return 0;
    // A length named up front that is already too large ends it before any byte is kept.
    curl_off_t announced = -1;
    if (request.maxBytes &&
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced >= 0 && static_cast<std::uint64_t>(announced) > *request.maxBytes) {
      transfer.tooLarge = true;
      return 0;
    }
  }
  // Written as a subtraction so that no sum can overflow; received stays within the limit, so the
  // difference cannot wrap. With a limit of 100 and 90 received, a chunk of 16 exceeds the 10 left
  // and is refused whole.
  if (request.maxBytes && length > *request.maxBytes - transfer.received) {
    transfer.tooLarge = true;
    return 0;
  }
  transfer.received += length;
  startOnce(transfer);
  if (request.sink) {
    if (auto taken = request.sink(std::string_view(data, length)); !taken) {
      transfer.sinkFailure = taken.error().message;
      return 0;
    }
  } else {
    transfer.body.append(data, length);
  }
  if (transfer.request->onEvent) {
    transfer.request->onEvent(DownloadEvent{DownloadEvent::Kind::Progress, std::nullopt, length});
  }
  return length;
}

// libcurl also calls this while no data arrives; returning 1 makes curl_easy_perform end with
// CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  const std::atomic<bool>* cancel = transfer.request->cancel;
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

// The error buffer can hold more detail than the code's general text, but libcurl may leave it
// empty.
std::string curlFailure(CURLcode code, const char* detail) {
  std::string text = detail[0] != '\0' ? detail : curl_easy_strerror(code);
  return text;
}

}  // namespace

bool hasHeader(const Headers& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (equalsIgnoringCase(header.first, name)) return true;
  }
  return false;
}

// The caller's own Accept, in whatever case it is spelled, wins over the default.
Headers withDefaultAccept(Headers headers, std::string_view accept) {
  if (!hasHeader(headers, "Accept")) headers.emplace_back("Accept", std::string(accept));
  return headers;
}

// An HTTP error status such as 404 is not a failure here: the answer comes back with its status,
// which callers must check. Exceeding maxBytes also gives a response, with tooLarge set and no
// body.
Result<HttpResponse> httpGet(const HttpRequest& request) {
  if (!isHttpsUrl(request.url))
    return fail("refusing to fetch an address that is not HTTPS: " + request.url);
  initialiseCurlOnce();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return fail("could not start an HTTP request");
  CURL* curl = handle.get();

  std::unique_ptr<curl_slist, HeaderListDeleter> headerList;
  Headers headers = request.headers;
  // The caller's headers cannot ask for compression either.
  std::erase_if(headers, [](const auto& header) {
    return equalsIgnoringCase(header.first, "Accept-Encoding");
  });
  headers.emplace_back("Accept-Encoding", "identity");
  for (const auto& [name, value] : headers) {
    const std::string line = name + ": " + value;
    curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
    if (extended == nullptr) return fail("could not build the request headers");
    // curl_slist_append returns the list's head, usually the pointer already held. Without
    // release, reset would free the list it has just stored. When appending fails, headerList
    // still owns the old list and frees it.
    headerList.release();
    headerList.reset(extended);
  }

  Transfer transfer;
  transfer.handle = curl;
  transfer.request = &request;
  char errorText[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // Neither the first request nor any redirect may leave HTTPS.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile->c_str());
  if (request.proxy) curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy->c_str());
  if (request.timeout)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  // A stalled transfer ends after a minute without data; a slow one may take as long as it needs.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "kezo-rezov-updater");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Without this libcurl does not call onProgress, and cancel would go unnoticed.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_ABORTED_BY_CALLBACK) return fail("the request was cancelled");
  // A refusal in onBody reaches code only as a general write error, so the recorded reasons are
  // looked at before code is.
  if (transfer.encoding) {
    return fail(request.url + " answered with content encoding \"" + *transfer.encoding +
                "\", though asked for none");
  }
  if (transfer.sinkFailure) return fail(*transfer.sinkFailure);
  HttpResponse response;
  if (transfer.tooLarge) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    response.tooLarge = true;
    return response;
  }
  if (code != CURLE_OK) return fail(curlFailure(code, errorText) + " (" + request.url + ")");

  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  startOnce(transfer);
  if (request.onEvent)
    request.onEvent(DownloadEvent{DownloadEvent::Kind::Finished, std::nullopt, 0});
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace kezo::update
