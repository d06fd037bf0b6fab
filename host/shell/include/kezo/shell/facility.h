// How a facility (a named group of operations the pages call as "plugin:<facility>|<op>")
// plugs into the shell's command router.
//
// A facility is one asynchronous handler. The router has already checked the operation
// against the permission set when the handler runs, so a handler never sees a refused call.
// The handler answers exactly once through `done`, now or later, from any thread: the shell
// carries the answer back to the page on its own thread.
//
//   registry.registerFacility("updater",
//       [&facility](std::string_view op, const nlohmann::json& args, kezo::shell::Completion done)
//       {
//         facility.call(std::string(op), args, [done](auto result) {
//           done(result ? kezo::shell::CallResult::success(*result)
//                       : kezo::shell::CallResult::failure(result.error()));
//         });
//       });
//
// Register before the shell runs; a second registration of a name replaces the first.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace kezo::shell {

// The answer to one page call: a JSON value, or the failure text the page's promise rejects with.
struct CallResult {
  bool ok = false;
  nlohmann::ordered_json value;
  std::string error;

  static CallResult success(nlohmann::ordered_json v = nullptr) {
    return CallResult{true, std::move(v), {}};
  }
  static CallResult failure(std::string text) {
    return CallResult{false, nullptr, std::move(text)};
  }
};

using Completion = std::function<void(CallResult)>;

// Which window's page made a call.
struct Caller {
  std::string label;
};

// A facility that does not care which window called.
using FacilityHandler =
    std::function<void(std::string_view op, const nlohmann::json& args, Completion done)>;

// A facility that acts on the calling window (events, window control, dialogs).
using CallerFacilityHandler = std::function<void(const Caller& caller, std::string_view op,
                                                 const nlohmann::json& args, Completion done)>;

class FacilityRegistry {
 public:
  virtual ~FacilityRegistry() = default;
  virtual void registerFacility(std::string name, FacilityHandler handler) = 0;
  virtual void registerFacility(std::string name, CallerFacilityHandler handler) = 0;
};

}  // namespace kezo::shell
