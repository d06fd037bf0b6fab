// Real temporary files for the command tests, on POSIX and under wine alike.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "kezo/host/log_files.h"

namespace kezo::host::testing {

namespace fs = std::filesystem;

// Paths cross the commands' interface as UTF-8; std::filesystem takes them
// through char8_t so that Windows does not read them in the ANSI code page.
inline fs::path pathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() /
            ("kezo-commands-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(root_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& root() const { return root_; }
  std::string str() const { return utf8Of(root_); }
  // A path inside, as UTF-8.
  std::string operator/(const std::string& name) const { return utf8Of(root_ / pathOf(name)); }

 private:
  fs::path root_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(pathOf(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole text matches an ECMAScript pattern (GoogleTest's own regular
// expressions are too simple on Windows).
MATCHER_P(FullyMatches, pattern, std::string("matches ") + pattern) {
  return std::regex_match(std::string(arg), std::regex(pattern));
}

// The value of a result; a failure fails the test and gives T{}.
template <class T>
T expectValue(Result<T> result) {
  if (!result) {
    ADD_FAILURE() << "unexpected failure: " << result.error().message;
    return T{};
  }
  return *std::move(result);
}
inline void expectValue(const Result<void>& result) {
  if (!result) ADD_FAILURE() << "unexpected failure: " << result.error().message;
}

// The failure text of a result; a success fails the test and gives "".
template <class T>
std::string expectFailure(const Result<T>& result) {
  if (!result) return result.error().message;
  ADD_FAILURE() << "expected a failure";
  return {};
}

}  // namespace kezo::host::testing
