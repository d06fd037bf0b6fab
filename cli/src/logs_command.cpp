#include <filesystem>

#include "commands.h"
#include "kezo/format.h"
#include "kezo/host/command_handler.h"
#include "kezo/host/log_files.h"
#include "log_reading.h"
#include "text_table.h"
#include "time_text.h"

namespace kezo::cli {

namespace {

std::string sizeText(uint64_t bytes) {
  auto value = static_cast<double>(bytes);
  if (bytes >= 1024 * 1024) return formatFixed(value / (1024 * 1024), 1) + " MiB";
  if (bytes >= 1024) return formatFixed(value / 1024, 1) + " KiB";
  return std::to_string(bytes) + " B";
}

// Why the folder cannot be listed, when it is missing or no folder: the host command answers
// with an empty list then, which for a person reads as a folder without logs.
host::Result<void> refuseIfNotAFolder(const std::string& dir) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(pathFromUtf8(dir), error);
  if (status.type() == std::filesystem::file_type::not_found) return host::fail("no such folder");
  if (!error && !std::filesystem::is_directory(status)) return host::fail("not a folder");
  return {};
}

}  // namespace

int runLogs(const Request& request, const Io& io) {
  std::string dir;
  if (request.dir) {
    dir = *request.dir;
  } else {
    host::Result<std::string> found = host::defaultLogDir();
    if (!found) {
      io.err << "kezo-cli: cannot tell where the game keeps its logs: " << found.error().message
             << "\n";
      return EXIT_FAILED;
    }
    dir = *std::move(found);
  }

  if (request.json) {
    // The very answer the pages get, so scripts can compare the two: a missing folder is an
    // empty list there too.
    const auto answer = host::handleHostCommand("list_logs", {{"dir", dir}}).value();
    if (!answer) {
      io.err << "kezo-cli: cannot list " << io.shownErr(dir) << ": " << answer.error().message
             << "\n";
      return EXIT_FAILED;
    }
    io.out << answer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
           << '\n';
    return EXIT_OK;
  }

  if (host::Result<void> folder = refuseIfNotAFolder(dir); !folder) {
    io.err << "kezo-cli: cannot list " << io.shownErr(dir) << ": " << folder.error().message
           << "\n";
    return EXIT_FAILED;
  }
  host::Result<std::vector<host::LogFileInfo>> listed = host::listLogs(dir);
  if (!listed) {
    io.err << "kezo-cli: cannot list " << io.shownErr(dir) << ": " << listed.error().message
           << "\n";
    return EXIT_FAILED;
  }
  const auto& logs = *listed;
  if (logs.empty()) {
    io.out << "No combat logs in " << io.shownOut(dir) << "\n";
    return EXIT_OK;
  }
  io.out << "Combat logs in " << io.shownOut(dir) << ", newest first:\n";
  std::vector<std::vector<std::string>> rows;
  for (const host::LogFileInfo& log : logs) {
    rows.push_back({localDateTime(log.modified), sizeText(log.size), io.shownOut(log.name)});
  }
  io.out << renderTable({{"Modified"}, {"Size", Align::Right}, {"Name"}}, rows, "  ");
  return EXIT_OK;
}

}  // namespace kezo::cli
