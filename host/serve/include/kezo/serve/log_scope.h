// The host commands as the loopback server offers them. A browser page may reach the log folder
// chosen at start and the combat logs directly inside it, and nothing else: no other folder is
// listed, no other file read, nothing written (the page saves through the browser's download).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "kezo/shell/router.h"

namespace kezo::serve {

class LogScope {
 public:
  // `folder`: absolute, UTF-8; it need not exist yet (the game creates it on its first log).
  explicit LogScope(std::string folder);

  const std::string& folder() const { return folder_; }

  // The four commands with the scope applied; any other name is not handled.
  std::optional<shell::Answer> call(std::string_view name, const nlohmann::json& args) const;

  // True when `path` names a combat log whose folder is the chosen one once links and "..",
  // "." are resolved.
  bool servesFile(std::string_view path) const;
  // True when `dir` is the chosen folder, spelled any way that resolves to it.
  bool isFolder(std::string_view dir) const;

 private:
  std::string folder_;
};

}  // namespace kezo::serve
