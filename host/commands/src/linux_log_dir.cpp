/*
 * Finds the game's combat-log folder on Linux from an environment that linuxEnvironment gathers
 * beforehand. linuxDefaultLogDir first looks inside the Proton prefix of each Steam library,
 * taking the library paths from Steam's own list through a small tokenizer. Only when no such
 * folder exists does it build a path under the user's documents folder, read from the XDG
 * settings. The parsers work on text handed to them and skip what they cannot use rather than
 * fail.
 */
#include "linux_log_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "text_rules.h"

namespace kezo::host {

namespace {

constexpr std::string_view kGameFolder = "Star Wars - The Old Republic";
constexpr std::string_view kLogFolder = "CombatLogs";
constexpr std::string_view kProtonDocuments =
    "steamapps/compatdata/1286830/pfx/drive_c/users/steamuser/Documents";

// A variable set to the empty string counts as unset, so callers fall back just as if it were
// absent.
std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Adds a slash only where one is lacking: "/lib" and "/lib/" both give "/lib/x" for the name "x".
std::string join(std::string dir, std::string_view name) {
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  dir.append(name);
  return dir;
}

std::string logFolderUnder(const std::string& documents) {
  return join(join(documents, kGameFolder), kLogFolder);
}

// Tokens of Valve's KeyValues text: quoted or bare strings and braces.
class VdfTokens {
 public:
  explicit VdfTokens(std::string_view text) : text_(text) {}

  enum class Kind { string, open, close, end };
  struct Token {
    Kind kind;
    std::string text;
  };

  // Once the text is used up, each further call returns end again. A bare string stops at a space,
  // brace or quote and always takes at least one character, because those were handled above, so
  // the caller's loop moves forward. "//" starts a comment only between tokens: a//b is one
  // string.
  Token next() {
    skipSpaceAndComments();
    if (pos_ >= text_.size()) return {Kind::end, {}};
    const char c = text_[pos_];
    if (c == '{') return ++pos_, Token{Kind::open, {}};
    if (c == '}') return ++pos_, Token{Kind::close, {}};
    if (c == '"') return {Kind::string, quoted()};
    std::string bare;
    while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != '{' &&
           text_[pos_] != '}' && text_[pos_] != '"') {
      bare.push_back(text_[pos_++]);
    }
    return {Kind::string, bare};
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  void skipSpaceAndComments() {
    while (pos_ < text_.size()) {
      if (isSpace(text_[pos_])) {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        const auto endOfLine = text_.find('\n', pos_);
        // Stops on the line break itself, which the next turn skips as space.
        pos_ = endOfLine == std::string_view::npos ? text_.size() : endOfLine;
      } else {
        break;
      }
    }
  }

  std::string quoted() {
    std::string value;
    ++pos_;  // opening quote
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      // The character after a backslash is taken here, so an escaped quote does not end the
      // string, and C:\\Games reads as C:\Games. A backslash that is the last character of the
      // text is kept.
      if (c == '\\' && pos_ < text_.size()) {
        const char escaped = text_[pos_++];
        c = escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      }
      value.push_back(c);
    }
    if (pos_ < text_.size()) ++pos_;  // closing quote
    return value;
  }

  // Only a view: the text must outlive the tokenizer.
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool isAllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

LinuxEnvironment linuxEnvironment() {
  LinuxEnvironment env;
  env.home = environmentVariable("HOME");
  // Without a usable HOME, the user's entry in the password database supplies the folder; if that
  // fails too, home stays empty and linuxDefaultLogDir returns nothing.
  if (!env.home) {
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir) {
      env.home = std::string(user->pw_dir);
    }
  }
  env.xdgConfigHome = environmentVariable("XDG_CONFIG_HOME");
  env.xdgDocumentsDir = environmentVariable("XDG_DOCUMENTS_DIR");
  return env;
}

std::vector<std::string> steamLibraryFolders(std::string_view vdf) {
  // Current files hold blocks "N" { "path" "/lib" ... }; older ones hold
  // "N" "/lib" directly under the root block.
  std::vector<std::string> folders;
  VdfTokens tokens(vdf);
  int depth = 0;
  for (;;) {
    auto key = tokens.next();
    if (key.kind == VdfTokens::Kind::end) break;
    if (key.kind == VdfTokens::Kind::open) {
      ++depth;
      continue;
    }
    if (key.kind == VdfTokens::Kind::close) {
      // A stray closing brace must not take the depth below zero, or later blocks would be counted
      // at the wrong level.
      if (depth > 0) --depth;
      continue;
    }
    // A string is a key, and the token after it decides its meaning: a string makes a pair, an
    // opening brace a named block.
    auto value = tokens.next();
    if (value.kind == VdfTokens::Kind::end) break;
    if (value.kind == VdfTokens::Kind::open) {
      ++depth;
      continue;
    }
    if (value.kind == VdfTokens::Kind::close) {
      if (depth > 0) --depth;
      continue;
    }
    // In "libraryfolders" { "0" { "path" "/lib" } } the two braces raise the depth to 2, where
    // "path" matches. In "libraryfolders" { "1" "/lib" } the pair sits at depth 1 under a numeric
    // key. Testing the depth keeps out numeric keys of deeper blocks, whose values are not
    // folders.
    const bool current = depth == 2 && key.text == "path";
    const bool legacy = depth == 1 && isAllDigits(key.text);
    if ((current || legacy) && !value.text.empty() && !containsNul(value.text)) {
      folders.push_back(value.text);
    }
  }
  return folders;
}

std::optional<std::string> xdgDocumentsFromUserDirs(std::string_view userDirs,
                                                    const std::string& home) {
  std::optional<std::string> found;
  std::size_t start = 0;
  // With <=, a last line without a line break is still read; start then becomes size + 1, which
  // ends the loop.
  while (start <= userDirs.size()) {
    auto end = userDirs.find('\n', start);
    if (end == std::string_view::npos) end = userDirs.size();
    std::string_view line = userDirs.substr(start, end - start);
    start = end + 1;

    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    if (line.size() < 2 || line.front() != '"') continue;
    const auto close = line.find('"', 1);
    if (close == std::string_view::npos) continue;
    const std::string_view value = line.substr(1, close - 1);
    if (containsNul(value)) continue;
    // The file's own rule: "$HOME/..." or an absolute path; the last
    // assignment wins, as when the shell sources it.
    if (value.substr(0, 5) == "$HOME") {
      // Whatever follows $HOME must be empty or begin with a slash, so "$HOMEX/Docs" is ignored
      // and an earlier match stands. With home "/h", "$HOME/Docs" gives "/h/Docs".
      const std::string_view rest = value.substr(5);
      if (rest.empty() || rest.front() == '/') found = home + std::string(rest);
    } else if (!value.empty() && value.front() == '/') {
      found = std::string(value);
    }
  }
  return found;
}

std::optional<std::string> linuxDefaultLogDir(const LinuxEnvironment& env) {
  if (!env.home) return std::nullopt;
  const std::string& home = *env.home;

  const std::string steamRoots[] = {
      join(home, ".local/share/Steam"),
      join(home, ".steam/debian-installation"),
      join(home, ".steam/steam"),
      join(home, "snap/steam/common/.local/share/Steam"),
  };
  for (const auto& root : steamRoots) {
    // The root is itself a library and goes first, so it is searched even when its list of folders
    // cannot be read.
    std::vector<std::string> libraries{root};
    if (const auto vdf = readWholeFile(join(root, "steamapps/libraryfolders.vdf"))) {
      for (auto& folder : steamLibraryFolders(*vdf)) libraries.push_back(std::move(folder));
    }
    for (const auto& library : libraries) {
      const std::string candidate = logFolderUnder(join(library, kProtonDocuments));
      // The first existing folder wins, so the order of steamRoots, and of the libraries within
      // each, sets the priority.
      if (isDirectory(candidate)) return candidate;
    }
  }

  const std::string configHome = env.xdgConfigHome ? *env.xdgConfigHome : join(home, ".config");
  std::optional<std::string> documents;
  if (const auto userDirs = readWholeFile(join(configHome, "user-dirs.dirs"))) {
    documents = xdgDocumentsFromUserDirs(*userDirs, home);
  }
  // The variable is consulted only when user-dirs.dirs gave no folder; "Documents" in the home
  // folder is the last resort.
  if (!documents && env.xdgDocumentsDir) documents = env.xdgDocumentsDir;
  if (!documents) documents = join(home, "Documents");
  // Unlike the Steam candidates, this path is returned without checking that it exists.
  return logFolderUnder(*documents);
}

}  // namespace kezo::host
