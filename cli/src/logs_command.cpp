#include <variant>

#include "commands.h"
#include "kezo/format.h"
#include "kezo/host/command_handler.h"
#include "kezo/host/log_files.h"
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

}  // namespace

int runLogs(const Request& request, std::ostream& out, std::ostream& err) {
  std::string dir;
  if (request.dir) {
    dir = *request.dir;
  } else {
    host::Outcome<std::string> found = host::defaultLogDir();  // the folder, or a failure text
    if (found.index() == 1) {
      err << "kezo-cli: cannot tell where the game keeps its logs: " << std::get<1>(found) << "\n";
      return EXIT_FAILED;
    }
    dir = std::get<0>(found);
  }

  if (request.json) {
    // The very answer the pages get, so scripts can compare the two.
    host::CommandReply reply = host::handleHostCommand("list_logs", {{"dir", dir}});
    if (!reply.ok) {
      err << "kezo-cli: cannot list " << dir << ": " << reply.error << "\n";
      return EXIT_FAILED;
    }
    out << reply.result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
        << '\n';
    return EXIT_OK;
  }

  host::Outcome<std::vector<host::LogFileInfo>> listed = host::listLogs(dir);
  if (const std::string* failure = std::get_if<std::string>(&listed)) {
    err << "kezo-cli: cannot list " << dir << ": " << *failure << "\n";
    return EXIT_FAILED;
  }
  const auto& logs = std::get<std::vector<host::LogFileInfo>>(listed);
  if (logs.empty()) {
    out << "No combat logs in " << dir << "\n";
    return EXIT_OK;
  }
  out << "Combat logs in " << dir << ", newest first:\n";
  std::vector<std::vector<std::string>> rows;
  for (const host::LogFileInfo& log : logs) {
    rows.push_back({localDateTime(log.modified), sizeText(log.size), log.name});
  }
  out << renderTable({{"Modified"}, {"Size", Align::Right}, {"Name"}}, rows, "  ");
  return EXIT_OK;
}

}  // namespace kezo::cli
