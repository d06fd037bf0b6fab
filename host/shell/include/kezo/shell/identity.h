// The application's identity, fixed at build time.
#pragma once

#include <string_view>

namespace kezo::shell {

struct AppIdentity {
  std::string_view productName;
  std::string_view version;
  std::string_view identifier;
  std::string_view packageName;
  std::string_view description;
};

inline constexpr AppIdentity kIdentity{
    "Kezo Rezov",
    "1.0.0",
    "com.toolsbydorrat.kezometer",
    "kezo-meter",
    "Kezo Rezov - a free combat-log parser for SWTOR",
};

}  // namespace kezo::shell
