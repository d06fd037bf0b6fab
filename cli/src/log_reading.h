#pragma once
// A whole log file read into a finished session, the way the main window opens a file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>

#include "kezo/host/log_files.h"
#include "kezo/host/result.h"
#include "kezo/session.h"

namespace kezo::cli {

struct OpenedLog {
  std::string fileName;             // the last path component, split at "\" and "/"
  std::optional<int64_t> midnight;  // of the date in the file name
  CombatLogSession session;         // finished: every fight is closed
};

// One line-aligned, decoded piece of a file from an offset, as the host's read_from gives it;
// whole lines may go to `early` first, as host::readInParts hands them out.
using ChunkReader = std::function<host::Result<host::ReadView>(
    const std::string& path, uint64_t offset, host::ReadBuffer& buffer,
    const host::EarlyLines& early)>;

// Where a log comes from: a file, or standard input for the path "-".
struct LogInput {
  std::string path;
  std::istream* standardInput = nullptr;  // read when path is "-"
  ChunkReader reader = host::readInParts;
};

// The failure when a file shrank under the reader twice, or after fights had been written.
inline constexpr const char* SHRANK_WHILE_READ =
    "the file shrank while it was read (it was cut or replaced); read it again";

// The failure text of the host's read_from when the file cannot be read. A file that shrinks
// while it is read (its next offset is past its end) is read again from the start, once.
host::Result<OpenedLog> openLogFile(const LogInput& input);
inline host::Result<OpenedLog> openLogFile(const std::string& path) {
  return openLogFile(LogInput{path});
}

// What a streamed reading tells besides its fights.
struct StreamHooks {
  // Given, a file that shrinks after fights were handed over is read again once too: the caller
  // forgets what it was handed, then is handed the new file's fights.
  std::function<void()> onRestart;
  // The finished session of the pass that read the whole file, holding no fights.
  std::function<void(const CombatLogSession&)> onFinished;
};

// Reads the log as openLogFile does, but hands over each fight as soon as it is final and
// releases it then, so memory stays flat however long the log is. Without hooks.onRestart, a
// file that shrinks is read again only while no fight has been handed over.
host::Result<void> streamLogFights(const LogInput& input,
                                   const std::function<void(const Fight&)>& onFight,
                                   const StreamHooks& hooks = {});

std::string fileBaseName(const std::string& path);

// A UTF-8 path (as the host commands take them) for the standard library, on every platform.
std::filesystem::path pathFromUtf8(const std::string& path);

}  // namespace kezo::cli
