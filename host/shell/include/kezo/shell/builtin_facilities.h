// The shell's own facilities: "app", "event", "window", "dialog" and "process".
#pragma once

#include "kezo/shell/backend.h"
#include "kezo/shell/event_bus.h"
#include "kezo/shell/router.h"

namespace kezo::shell {

// `backend` and `bus` must outlive the router's use.
void registerBuiltinFacilities(Router& router, ShellBackend& backend, EventBus& bus);

}  // namespace kezo::shell
