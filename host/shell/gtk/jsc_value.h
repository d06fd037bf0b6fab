// JSON values as JavaScript values of a page's context, for replies on the message channel:
// the page receives objects and strings as they are, without parsing JSON text.
#pragma once

#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

namespace kezo::shell::gtk {

// A new reference.
JSCValue* toJscValue(JSCContext* context, const nlohmann::ordered_json& value);

}  // namespace kezo::shell::gtk
