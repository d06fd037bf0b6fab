// The shell operations the pages may call. One set serves the local pages of both windows;
// anything outside it is refused before a facility sees the call.
#pragma once

#include <span>
#include <string_view>

namespace kezo::shell {

// A named grant of some operations of one facility. Grants may overlap: a second grant of
// an operation changes nothing.
struct Permission {
  std::string_view name;
  std::string_view facility;
  std::span<const std::string_view> operations;
};

std::span<const Permission> permissionTable();

// True when some permission grants `operation` of `facility`.
bool isAllowed(std::string_view facility, std::string_view operation);

}  // namespace kezo::shell
