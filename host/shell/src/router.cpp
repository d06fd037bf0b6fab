/*
 * Takes a command message from a page, checks its size, depth and shape, and hands the call to the
 * handler responsible. callMessage parses the text and passes the command and its arguments to
 * call, which looks for a "plugin:" address first, then for a shell command, and last asks the
 * general command handler, through the executor if one is set. Facility calls must also pass the
 * permission table. Refusals go through the same completion as answers, so the caller has one path
 * to wait on.
 */
#include "kezo/shell/router.h"

#include "kezo/shell/permissions.h"

namespace kezo::shell {

using host::fail;

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";

// Builds a value exactly as json::parse does, but gives up at the first container nested deeper
// than the limit, before the rest of the text is read.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  // The false turns off the base's exceptions: a syntax error makes the parse return false instead
  // of throwing.
  DepthLimitedBuilder(nlohmann::json& value, std::size_t maxDepth)
      : json_sax_dom_parser(value, false), maxDepth_(maxDepth) {}

  // The event methods hide those of the base rather than override them, so the parser must be
  // given this type itself. enter() runs first, so a container that is too deep is never opened in
  // the value.
  bool start_object(std::size_t length) {
    return enter() && json_sax_dom_parser::start_object(length);
  }
  bool start_array(std::size_t length) {
    return enter() && json_sax_dom_parser::start_array(length);
  }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool tooDeep() const { return tooDeep_; }

 private:
  // Counts the containers now open; the limit itself is still allowed. With a limit of 2, "[[1]]"
  // passes and "[[[" stops at the third bracket. Returning false makes the parser stop.
  bool enter() {
    if (++depth_ <= maxDepth_) return true;
    tooDeep_ = true;
    return false;
  }

  std::size_t maxDepth_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
};

std::string messageTooLarge() {
  // The shift by 20 turns bytes into whole MiB.
  return "command message too large: at most " + std::to_string(kMaxMessageBytes >> 20) + " MiB";
}
std::string messageTooDeep() {
  return "command message nested too deeply: at most " + std::to_string(kMaxMessageDepth) +
         " levels";
}
}  // namespace

// "plugin:event|emit" gives "event" and "emit"; "plugin:event" gives "event" and an empty
// operation. The parts are views into cmd, which must outlive them.
std::optional<FacilityAddress> parseFacilityAddress(std::string_view cmd) {
  if (cmd.substr(0, kPluginPrefix.size()) != kPluginPrefix) return std::nullopt;
  const std::string_view rest = cmd.substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return FacilityAddress{rest, {}};
  return FacilityAddress{rest.substr(0, bar), rest.substr(bar + 1)};
}

std::string commandNotFound(std::string_view cmd) {
  return "Command " + std::string(cmd) + " not found";
}
std::string notAllowedByAcl(std::string_view cmd) {
  return "Command " + std::string(cmd) + " not allowed by ACL";
}
std::string pluginNotFound(std::string_view facility) {
  return "plugin " + std::string(facility) + " not found";
}

// Wraps the handler so that both kinds are stored alike; this kind doesn't learn who called.
// Registering a name again replaces its handler.
void Router::registerFacility(std::string name, FacilityHandler handler) {
  facilities_[std::move(name)] = [h = std::move(handler)](
                                     const Caller&, std::string_view op, const nlohmann::json& args,
                                     Completion done) { h(op, args, std::move(done)); };
}

void Router::registerFacility(std::string name, CallerFacilityHandler handler) {
  facilities_[std::move(name)] = std::move(handler);
}

void Router::setCommandHandler(CommandHandler handler) {
  commands_ = std::move(handler);
}

void Router::registerShellCommand(std::string name, ShellCommandHandler handler) {
  shellCommands_[std::move(name)] = std::move(handler);
}

void Router::setCommandExecutor(Executor executor) {
  executor_ = std::move(executor);
}

namespace {
// An empty result from the handler means that it doesn't know the command, and is answered like a
// missing handler.
void runCommand(const CommandHandler& handler, std::string_view cmd, const nlohmann::json& args,
                Completion& done) {
  if (handler) {
    if (std::optional<Answer> answer = handler(cmd, args)) {
      done(*std::move(answer));
      return;
    }
  }
  done(fail(commandNotFound(cmd)));
}
}  // namespace

void Router::call(const Caller& caller, std::string_view cmd, const nlohmann::json& args,
                  Completion done) const {
  if (const auto address = parseFacilityAddress(cmd)) {
    const auto it = facilities_.find(address->facility);
    // An unknown facility is reported before permissions are looked at, so the ACL message implies
    // that the facility is registered.
    if (it == facilities_.end()) {
      done(fail(pluginNotFound(address->facility)));
      return;
    }
    if (!isAllowed(address->facility, address->operation)) {
      done(fail(notAllowedByAcl(cmd)));
      return;
    }
    it->second(caller, address->operation, args, std::move(done));
    return;
  }
  if (const auto it = shellCommands_.find(cmd); it != shellCommands_.end()) {
    it->second(caller, args, std::move(done));
    return;
  }
  if (executor_) {
    // The task may run after this call has returned, so it takes copies of the handler, name and
    // arguments rather than references. It is mutable because runCommand needs a non-const
    // completion.
    executor_([handler = commands_, name = std::string(cmd), copy = args,
               answer = std::move(done)]() mutable { runCommand(handler, name, copy, answer); });
    return;
  }
  runCommand(commands_, cmd, args, done);
}

void Router::callMessage(const Caller& caller, std::string_view message, Completion done) const {
  // Tested before parsing, so an oversized text costs no parse.
  if (message.size() > kMaxMessageBytes) {
    done(fail(messageTooLarge()));
    return;
  }
  nlohmann::json parsed;
  DepthLimitedBuilder builder(parsed, kMaxMessageDepth);
  const bool wellFormed = nlohmann::json::sax_parse(message, &builder);
  // Must come before the check for form: stopping at the depth limit also makes the parse return
  // false, and would be reported as an invalid message.
  if (builder.tooDeep()) {
    done(fail(messageTooDeep()));
    return;
  }
  if (!wellFormed || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    done(fail("invalid command message"));
    return;
  }
  const std::string cmd = parsed["cmd"].get<std::string>();
  nlohmann::json args = nlohmann::json::object();
  // Absent and null arguments both become an empty object, so handlers can rely on receiving an
  // object.
  if (auto it = parsed.find("args"); it != parsed.end() && !it->is_null()) {
    if (!it->is_object()) {
      done(fail("arguments of command " + cmd + " must be an object"));
      return;
    }
    args = std::move(*it);
  }
  // cmd and args are locals here: a handler that answers later must keep copies.
  call(caller, cmd, args, std::move(done));
}

}  // namespace kezo::shell
