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
//         facility.call(std::string(op), args, std::move(done));
//       });
//
// Register before the shell runs; a second registration of a name replaces the first.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "kezo/host/result.h"

namespace kezo::shell {

// The answer to one page call: a JSON value, or the failure text the page's promise rejects with.
// Members keep the order they were written in.
using Answer = host::Result<nlohmann::ordered_json>;

using Completion = std::function<void(Answer)>;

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
