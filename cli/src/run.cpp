#include <variant>

#include "commands.h"

namespace kezo::cli {

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::variant<Request, UsageError> parsed = parseArguments(args);
  if (const UsageError* error = std::get_if<UsageError>(&parsed)) {
    err << "kezo-cli: " << error->message << "\n"
        << "Try \"kezo-cli --help\" for usage.\n";
    return EXIT_BAD_USAGE;
  }
  const Request& request = std::get<Request>(parsed);
  switch (request.command) {
    case Command::Help:
      out << helpText(request.helpFor);
      return EXIT_OK;
    case Command::Parse:
      return runParse(request, out, err);
    case Command::Summary:
      return runSummary(request, out, err);
    case Command::Csv:
      return runCsv(request, out, err);
    case Command::Chat:
      return runChat(request, out, err);
    case Command::Demo:
      return runDemo(request, out, err);
    case Command::Logs:
      return runLogs(request, out, err);
  }
  return EXIT_BAD_USAGE;
}

}  // namespace kezo::cli
