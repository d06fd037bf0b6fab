/*
 * Builds the JavaScript value depth first: toJscValue calls itself for each array item or object
 * member, attaches the result to its container and then drops its own reference. The caller owns
 * the outermost value and must unref it.
 */
#include "jsc_value.h"

namespace kezo::shell::gtk {

JSCValue* toJscValue(JSCContext* context, const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::boolean:
      return jsc_value_new_boolean(context, value.get<bool>());
    case Type::number_integer:
      // JavaScript numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993
      // arrives as 9007199254740992.
      return jsc_value_new_number(context, static_cast<double>(value.get<std::int64_t>()));
    case Type::number_unsigned:
      return jsc_value_new_number(context, static_cast<double>(value.get<std::uint64_t>()));
    case Type::number_float:
      return jsc_value_new_number(context, value.get<double>());
    case Type::string: {
      const auto& s = value.get_ref<const std::string&>();
      // The engine copies the text into a string of its own; the bytes need not outlive this.
      GBytes* bytes = g_bytes_new_static(s.data(), s.size());
      // Passing the bytes with their length keeps text after an embedded zero byte, which a C
      // string would cut off.
      JSCValue* out = jsc_value_new_string_from_bytes(context, bytes);
      g_bytes_unref(bytes);
      return out;
    }
    case Type::array: {
      JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
      guint index = 0;
      for (const auto& item : value) {
        JSCValue* v = toJscValue(context, item);
        jsc_value_object_set_property_at_index(array, index++, v);
        // The container holds its own reference by now; without this unref every element would
        // leak.
        g_object_unref(v);
      }
      return array;
    }
    case Type::object: {
      JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
      for (const auto& [key, item] : value.items()) {
        JSCValue* v = toJscValue(context, item);
        jsc_value_object_set_property(object, key.c_str(), v);
        g_object_unref(v);
      }
      return object;
    }
    default:
      // Null lands here, as do the binary and discarded kinds, which have no JSON text form.
      return jsc_value_new_null(context);
  }
}

}  // namespace kezo::shell::gtk
