// The shell's own scripts, injected into every page before the page's scripts run.
#pragma once

#include <string>
#include <string_view>

namespace kezo::shell::gtk {

// Defines window.__KEZO_SHELL__ for the page of window `label`: its label and the event sink.
// Injected into the top frame only, it makes the page's command channel prefix every message
// with `channelSecret`, which frames inside the page never learn.
std::string bootstrapScript(std::string_view label, std::string_view channelSecret);

// Turns a left press and move on an element marked data-kezo-drag-region into a window drag,
// and a double click there into toggling maximize.
std::string_view dragRegionScript();

}  // namespace kezo::shell::gtk
