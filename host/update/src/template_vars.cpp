/*
 * Fills placeholders in an address in one pass from left to right. With version 1.0.0,
 * "?v={{current_version}}" becomes "?v=1.0.0". Inserted values are not scanned again and go in as
 * they stand; unknown names stay in the text.
 */
#include "kezo/update/template_vars.h"

#include <array>
#include <utility>

namespace kezo::update {

std::string substituteTemplateVariables(std::string_view address, const TemplateValues& values) {
  const std::pair<std::string_view, const std::string*> variables[] = {
      {"current_version", &values.currentVersion},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundleType},
  };
  std::string out;
  out.reserve(address.size());
  std::size_t at = 0;
  while (at < address.size()) {
    bool replaced = false;
    for (const auto& [name, value] : variables) {
      const std::string n(name);
      // Percent escapes may be written with upper- or lower-case hex digits.
      const std::array<std::string, 3> forms = {"{{" + n + "}}", "%7B%7B" + n + "%7D%7D",
                                                "%7b%7b" + n + "%7d%7d"};
      for (const std::string& form : forms) {
        // Near the end substr returns a shorter piece, which simply fails to match.
        if (address.substr(at, form.size()) == form) {
          out += *value;
          at += form.size();
          replaced = true;
          break;
        }
      }
      if (replaced) break;
    }
    // No placeholder starts here, so one character is copied and the scan moves on.
    if (!replaced) out += address[at++];
  }
  return out;
}

}  // namespace kezo::update
