/*
 * Runs the local HTTP server from start-up to shutdown. runServer settles the log folder, draws a
 * fresh secret, binds the port, prints and opens the address holding that secret, then blocks in
 * listen. Each request passes guard before routing: GETs go to the page table, while POSTs to the
 * command path go through the router to the log scope and come back as JSON. bind must come before
 * address and listen, because it records the port that the guard and the address depend on.
 */
#include "kezo/serve/server.h"

#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "kezo/host/log_files.h"
#include "kezo/serve/log_scope.h"
#include "kezo/serve/platform.h"
#include "kezo/serve/request_guard.h"
#include "kezo/shell/csp.h"
#include "kezo/shell/identity.h"
#include "kezo/shell/router.h"

namespace kezo::serve {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr std::string_view kLoopback = "127.0.0.1";
constexpr std::size_t kSecretBytes = 32;

// The whole text must be a decimal number. "80x" fails because parsing stops early, "-1" and ""
// because no digits are read, and "70000" because it is above 65535; the wider `unsigned` holds it
// long enough to be compared rather than wrapped.
std::optional<std::uint16_t> parsePort(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The version and names, the only shell facility a browser page may reach.
void appFacility(std::string_view op, const json&, shell::Completion done) {
  const auto& id = shell::kIdentity;
  if (op == "version") return done(std::string(id.version));
  if (op == "name") return done(std::string(id.productName));
  if (op == "identifier") return done(std::string(id.identifier));
  done(host::fail(shell::commandNotFound("plugin:app|" + std::string(op))));
}

// The view points into the request's own header storage, so it must not be kept after the request
// ends. Nothing means the header is absent, which checkRequest treats differently from an empty
// value.
std::optional<std::string_view> header(const httplib::Request& req, const char* name) {
  const auto it = req.headers.find(name);
  if (it == req.headers.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string_view> param(const httplib::Request& req, std::string_view name) {
  const auto it = req.params.find(std::string(name));
  if (it == req.params.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool acceptsBrotli(const httplib::Request& req) {
  const auto accepted = header(req, "Accept-Encoding");
  return accepted && accepted->find("br") != std::string_view::npos;
}

void setCommonHeaders(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
  // The first address holds the secret; nothing of it may leave in a Referer.
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
}

// One router call, answered on this thread: the application commands run inline here (the
// server's own worker threads keep the listener free meanwhile).
shell::Answer callRouter(const shell::Router& router, std::string_view message) {
  // The completion refers to this local promise, which is sound because get() below holds the
  // function until the answer is set. The completion must run exactly once: without a call this
  // thread would wait forever, and a second set_value would throw.
  std::promise<shell::Answer> answer;
  auto future = answer.get_future();
  router.callMessage(shell::Caller{"main"}, message,
                     [&answer](shell::Answer result) { answer.set_value(std::move(result)); });
  return future.get();
}

std::string replyText(const shell::Answer& result) {
  ordered_json reply;
  reply["ok"] = result.ok();
  if (result) {
    reply["value"] = *result;
  } else {
    reply["error"] = result.error().message;
  }
  // Text that is not valid UTF-8, which a log may contain, is written with replacement characters;
  // the default handler would throw and turn the reply into a 500.
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Ties the guard, the router and the HTTP library together for one port. The handlers capture
// `this`, so the object must stay in place while it serves, and the page table is held by
// reference and must outlive it.
class Server {
 public:
  Server(const ServeOptions& options, const shell::PageTable& pages, std::string folder,
         std::string secret)
      : pages_(pages),
        scope_(std::move(folder)),
        guard_{options.port, std::move(secret)},
        policy_(shell::servedContentSecurityPolicy()) {
    // Facilities are registered by name, and "app" is the one registered here.
    router_.registerFacility("app", shell::FacilityHandler(appFacility));
    router_.setCommandHandler(
        [this](std::string_view name, const json& args) { return scope_.call(name, args); });
    http_.set_payload_max_length(kMaxRequestBody);
    // Only this process may listen on the port: the library's default would let another
    // program bind it beside us (SO_REUSEPORT) and receive the page's requests and secret.
    http_.set_socket_options([](socket_t sock) {
#ifdef _WIN32
      BOOL yes = TRUE;
      setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                 sizeof(yes));
#else
      int yes = 1;  // restarts within TIME_WAIT; never a second listener on Linux
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
    });
    http_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return guard(req, res); });
    // Matches every GET path, so an unknown one reaches servePage and gets its 404 with the common
    // headers.
    http_.Get(".*",
              [this](const httplib::Request& req, httplib::Response& res) { servePage(req, res); });
    http_.Post(std::string(kCommandPath),
               [this](const httplib::Request& req, httplib::Response& res) { command(req, res); });
    http_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          // The exception's text is dropped; the browser gets an empty 500.
          res.status = 500;
          res.set_content("", "text/plain");
        });
  }

  // Binds without serving yet. The port is stored in guard_ because checkRequest compares Host and
  // Origin with it and the cookie is named after it: with port 0 the system's choice has to
  // replace the 0, or no request would match.
  bool bind(std::uint16_t port) {
    if (port == 0) {
      const int chosen = http_.bind_to_any_port(std::string(kLoopback));
      if (chosen <= 0) return false;
      guard_.port = static_cast<std::uint16_t>(chosen);
      return true;
    }
    guard_.port = port;
    return http_.bind_to_port(std::string(kLoopback), port);
  }

  // The address to open first. Its parameter carries the secret, which guard exchanges for a
  // cookie, so that later page requests need no parameter.
  std::string address() const {
    return serverOrigin(guard_.port) + "/?" + std::string(kSecretParam) + "=" + guard_.secret;
  }
  const std::string& folder() const {
    return scope_.folder();
  }

  // Blocks while the server runs; needs a successful bind before it.
  bool listen() {
    return http_.listen_after_bind();
  }

 private:
  // Runs ahead of the routes for every request. Unhandled lets routing go on to the page or
  // command handler, while Handled ends the request with the response set here.
  httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) {
    RequestFacts facts;
    facts.isCommand = req.path == kCommandPath;
    // An absent Host becomes "", which can never equal the server's own address, so it is refused
    // as a wrong host.
    facts.host = header(req, "Host").value_or("");
    facts.origin = header(req, "Origin");
    facts.fetchSite = header(req, "Sec-Fetch-Site");
    facts.secretHeader = header(req, std::string(kSecretHeader).c_str());
    facts.secretParam = param(req, kSecretParam);
    facts.cookieHeader = header(req, "Cookie");
    const Verdict verdict = checkRequest(guard_, facts);
    if (verdict == Verdict::allow) return httplib::Server::HandlerResponse::Unhandled;
    if (verdict == Verdict::allowAndSetCookie) {
      // Set on the response before routing continues; the page handler then adds its own headers
      // and body to the same response.
      res.set_header("Set-Cookie", setCookieValue(guard_));
      return httplib::Server::HandlerResponse::Unhandled;
    }
    // One answer for every refusal: nothing about the program or its pages.
    res.status = 403;
    res.set_content("Forbidden", "text/plain");
    setCommonHeaders(res);
    return httplib::Server::HandlerResponse::Handled;
  }

  void servePage(const httplib::Request& req, httplib::Response& res) {
    setCommonHeaders(res);
    res.set_header("Content-Security-Policy", policy_);
    res.set_header("Vary", "Accept-Encoding");
    const shell::PageEntry* entry = shell::findPage(pages_, shell::pageKeyFor(req.path));
    if (!entry) {
      res.status = 404;
      res.set_content("Not Found", "text/plain; charset=utf-8");
      return;
    }
    const std::string mime(entry->mime);
    if (acceptsBrotli(req)) {
      // The table's own Brotli stream. Handed over with its length, the library sends it as it
      // is; a plain body would be compressed once more.
      res.set_header("Content-Encoding", "br");
      // The provider below keeps just this pointer and runs after servePage has returned, so the
      // table's bytes must stay in memory for as long as the server runs.
      const char* data = reinterpret_cast<const char*>(entry->data);
      res.set_content_provider(
          entry->compressedSize, mime,
          [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(data + offset, length);
          });
      return;
    }
    // For a client that does not list Brotli, the page is unpacked here; when that yields nothing,
    // 406 tells the player why.
    std::optional<std::string> body = shell::decompressPage(*entry);
    if (!body) {
      res.status = 406;
      res.set_content("This browser does not accept Brotli-compressed pages; use a current one.",
                      "text/plain; charset=utf-8");
      return;
    }
    res.set_content(std::move(*body), mime);
  }

  void command(const httplib::Request& req, httplib::Response& res) {
    setCommonHeaders(res);
    std::string text = replyText(callRouter(router_, req.body));
    if (text.size() > kMaxReplyBody) {
      // The oversized text is replaced as a whole, because cutting it would leave broken JSON. The
      // page still receives a well-formed reply, with "ok" false and this message.
      text = replyText(host::fail("the reply is larger than the server sends"));
    }
    // Sent as it is, never compressed: over loopback compression gains nothing, and the
    // library's Brotli, at its highest quality, takes seconds for one large read of a log.
    // Handed over with its length, the body goes out untouched.
    auto body = std::make_shared<const std::string>(std::move(text));
    res.set_content_provider(
        body->size(), "application/json",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, length);
        });
  }

  const shell::PageTable& pages_;
  LogScope scope_;
  GuardConfig guard_;
  std::string policy_;
  shell::Router router_;
  // Declared last and therefore destroyed first, before the router, scope and guard that its
  // handlers use.
  httplib::Server http_;
};

}  // namespace

bool wantsServe(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--serve") return true;
  }
  return false;
}

// Reads the options from left to right, so a repeated option keeps its last value. An option that
// takes a value consumes the next argument whatever it looks like: "--port --no-browser" fails
// with the port message. As the last argument, "--port" has no value and falls through to the
// usage message.
std::optional<ServeOptions> parseServeArgs(const std::vector<std::string>& args,
                                           std::string& error) {
  ServeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--serve") continue;
    if (a == "--no-browser") {
      options.openBrowser = false;
    } else if (a == "--port" && hasValue) {
      // Advancing i takes the value out of the loop, and lets the message below quote args[i] as
      // the rejected text.
      const auto port = parsePort(args[++i]);
      if (!port) {
        error = "--port takes a number from 0 to 65535, not " + args[i];
        return std::nullopt;
      }
      options.port = *port;
    } else if (a == "--log-dir" && hasValue) {
      options.logDir = args[++i];
    } else {
      error = "unknown or incomplete option " + a +
              "; usage: kezo-meter --serve [--port N] [--log-dir DIR] [--no-browser]";
      return std::nullopt;
    }
  }
  return options;
}

// Returns 1 for each start-up failure, after a message on stderr. The secret is drawn anew on
// every start, so an address or cookie from an earlier run no longer opens the pages.
int runServer(const ServeOptions& options, const shell::PageTable& pages) {
  std::string folder = options.logDir;
  if (folder.empty()) {
    auto found = host::defaultLogDir();
    if (!found) {
      std::fprintf(stderr, "kezo-meter: no log folder: %s\n", found.error().message.c_str());
      return 1;
    }
    folder = *std::move(found);
  }
  std::string secret = randomHex(kSecretBytes);
  if (secret.empty()) {
    std::fputs("kezo-meter: the system's random generator did not answer\n", stderr);
    return 1;
  }
  Server server(options, pages, std::move(folder), std::move(secret));
  if (!server.bind(options.port)) {
    // Taken directly after the failed bind, before other calls can overwrite the system's error
    // code.
    const SocketError error = lastSocketError();
    if (error.inUse) {
      std::fprintf(stderr,
                   "kezo-meter: port %u on %s is already in use (is Kezo Rezov already running?). "
                   "Start it with --port N to use another port; history and settings are kept "
                   "per port.\n",
                   static_cast<unsigned>(options.port), std::string(kLoopback).c_str());
    } else {
      std::fprintf(stderr, "kezo-meter: cannot listen on %s port %u: %s\n",
                   std::string(kLoopback).c_str(), static_cast<unsigned>(options.port),
                   error.text.c_str());
    }
    return 1;
  }
  const std::string address = server.address();
  std::printf("Kezo Rezov serves its pages at %s\nLog folder: %s\n", address.c_str(),
              server.folder().c_str());
  // listen below does not return while serving, so with output going to a pipe or file the address
  // could otherwise sit in the buffer unseen.
  std::fflush(stdout);
  // The port is already bound, so a browser that connects before listen starts accepting waits
  // instead of being turned away. Failing to open one is not fatal, since the printed address
  // still works.
  if (options.openBrowser && !openInBrowser(address)) {
    std::fputs("kezo-meter: could not open a browser; open the address above yourself\n", stderr);
  }
  if (!server.listen()) {
    std::fputs("kezo-meter: the server stopped\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace kezo::serve
