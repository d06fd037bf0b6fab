/*
 * Parses the arguments into one request and calls the function for its command, whose exit status
 * is returned unchanged. A usage error writes only to err.
 */
#include <variant>

#include "commands.h"

namespace kezo::cli {

std::string versionText() {
  return std::string("kezo-cli ") + KEZO_VERSION;
}

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const Console& console) {
  // Made before parsing, since a usage error can quote an argument and needs shownErr to print it.
  const Io io{out, err, console};
  std::variant<Request, UsageError> parsed = parseArguments(args);
  if (const UsageError* error = std::get_if<UsageError>(&parsed)) {
    err << "kezo-cli: " << io.shownErr(error->message) << "\n"
        << "Try \"kezo-cli --help\" for usage.\n";
    return EXIT_BAD_USAGE;
  }
  const Request& request = std::get<Request>(parsed);
  switch (request.command) {
    case Command::Help:
      out << helpText(request.helpFor);
      return EXIT_OK;
    case Command::Version:
      out << versionText() << '\n';
      return EXIT_OK;
    case Command::Parse:
      return runParse(request, io);
    case Command::Summary:
      return runSummary(request, io);
    case Command::Csv:
      return runCsv(request, io);
    case Command::Chat:
      return runChat(request, io);
    case Command::Demo:
      return runDemo(request, io);
    case Command::Logs:
      return runLogs(request, io);
  }
  // Reached only when command holds a value none of the cases names. Leaving out a default lets
  // compilers warn about an enumerator without a case.
  return EXIT_BAD_USAGE;
}

}  // namespace kezo::cli
