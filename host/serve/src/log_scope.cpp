#include "kezo/serve/log_scope.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "kezo/host/command_handler.h"
#include "kezo/host/log_files.h"

namespace kezo::serve {

namespace {

namespace fs = std::filesystem;

// Paths travel as UTF-8; on Windows a narrow string would be read in the ANSI code page.
fs::path fromUtf8(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Links, "." and ".." resolved as far as the path exists; nothing for a relative path, whose
// meaning would depend on the server's working folder.
std::optional<fs::path> resolved(std::string_view text) {
  const fs::path path = fromUtf8(text);
  if (text.empty() || !path.is_absolute()) return std::nullopt;
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return result;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
  // A trailing separator leaves an empty last element; compare without it.
  auto trimmed = [](fs::path p) { return p.has_filename() ? p : p.parent_path(); };
  return trimmed(a) == trimmed(b);
}

std::optional<std::string> stringArg(const nlohmann::json& args, const char* name) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

LogScope::LogScope(std::string folder) : folder_(std::move(folder)) {}

bool LogScope::isFolder(std::string_view dir) const {
  const auto mine = resolved(folder_);
  const auto asked = resolved(dir);
  return mine && asked && sameFolder(*mine, *asked);
}

bool LogScope::servesFile(std::string_view path) const {
  const auto mine = resolved(folder_);
  const auto asked = resolved(path);
  if (!mine || !asked || !asked->has_filename()) return false;
  return sameFolder(*mine, asked->parent_path()) &&
         host::isCombatLogName(toUtf8(asked->filename()));
}

std::optional<shell::Answer> LogScope::call(std::string_view name,
                                            const nlohmann::json& args) const {
  if (name == "default_log_dir") return folder_;
  if (name == "list_logs") {
    // A missing or mistyped argument gets the handler's own message.
    const auto dir = stringArg(args, "dir");
    if (dir && !isFolder(*dir)) {
      return host::fail("the folder " + *dir +
                        " is not served: the browser sees only the log folder " + folder_ +
                        " (start kezo-meter with --log-dir to serve another)");
    }
  } else if (name == "read_from") {
    const auto path = stringArg(args, "path");
    if (path && !servesFile(*path)) {
      return host::fail("the file " + *path +
                        " is not served: the browser may read only the combat logs in " + folder_ +
                        " (open other files with Open log…, which reads them in the browser)");
    }
  } else if (name == "save_text") {
    return host::fail("save_text is not available to a browser: exports are saved as downloads");
  }
  return host::handleHostCommand(name, args);
}

}  // namespace kezo::serve
