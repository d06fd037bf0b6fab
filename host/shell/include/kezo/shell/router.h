// Carries one page call to whoever answers it:
//   "plugin:<facility>|<op>"  → the registered facility, if the permission set allows the op;
//   a shell command's name    → that command, on the calling thread (the shell's own state);
//   any other name            → the application's command handler.
// Every refusal is one exact failure text (see the definitions of the helpers below).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "kezo/shell/facility.h"

namespace kezo::shell {

// The application's commands: answers synchronously; nothing means "not mine".
using CommandHandler =
    std::function<std::optional<Answer>(std::string_view name, const nlohmann::json& args)>;

// A command of the shell itself (not of a facility, so outside the permission set): it runs on
// the thread that delivered the call, because it touches the backend's own state.
using ShellCommandHandler =
    std::function<void(const Caller& caller, const nlohmann::json& args, Completion done)>;

struct FacilityAddress {
  std::string_view facility;
  std::string_view operation;
};

// "plugin:dialog|open" → {"dialog", "open"}; nothing for an application command name.
// A plugin name without "|" addresses the facility with an empty operation.
std::optional<FacilityAddress> parseFacilityAddress(std::string_view cmd);

// A channel message larger or nested deeper than these is refused before it is decoded: every
// later step (the executor's copy of the arguments, their destruction) walks a value recursively,
// and a page's hostile message must not take the program down with it.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxMessageDepth = 64;

std::string commandNotFound(std::string_view cmd);
std::string notAllowedByAcl(std::string_view cmd);
std::string pluginNotFound(std::string_view facility);

class Router final : public FacilityRegistry {
 public:
  using FacilityRegistry::registerFacility;
  void registerFacility(std::string name, FacilityHandler handler) override;
  void registerFacility(std::string name, CallerFacilityHandler handler) override;
  void setCommandHandler(CommandHandler handler);
  void registerShellCommand(std::string name, ShellCommandHandler handler);

  // Where application commands run. Unset, they run inside call(); a backend sets this to keep
  // its event loop free while a command reads a file. The executor may run the task on any
  // thread; the answer then arrives on that thread.
  using Executor = std::function<void(std::function<void()> task)>;
  void setCommandExecutor(Executor executor);

  // Answers through `done` exactly once; refusals answer at once, on the calling thread.
  void call(const Caller& caller, std::string_view cmd, const nlohmann::json& args,
            Completion done) const;

  // Decodes the channel's message text `{"cmd": …, "args": {…}}` and calls; a message past
  // kMaxMessageBytes or kMaxMessageDepth is refused without a call.
  void callMessage(const Caller& caller, std::string_view message, Completion done) const;

 private:
  std::map<std::string, CallerFacilityHandler, std::less<>> facilities_;
  CommandHandler commands_;
  std::map<std::string, ShellCommandHandler, std::less<>> shellCommands_;
  Executor executor_;
};

}  // namespace kezo::shell
