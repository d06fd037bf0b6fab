#pragma once
// The subcommands of kezo-cli. Each writes its result to out and its complaints to err, and
// returns the process exit code.
#include <ostream>
#include <string>
#include <vector>

#include "arguments.h"

namespace kezo::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;     // a file could not be read, or holds no such fight
inline constexpr int EXIT_BAD_USAGE = 2;  // the command line itself is wrong

// args excludes the program name.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int runParse(const Request& request, std::ostream& out, std::ostream& err);
int runSummary(const Request& request, std::ostream& out, std::ostream& err);
int runCsv(const Request& request, std::ostream& out, std::ostream& err);
int runChat(const Request& request, std::ostream& out, std::ostream& err);
int runDemo(const Request& request, std::ostream& out, std::ostream& err);
int runLogs(const Request& request, std::ostream& out, std::ostream& err);

// The usage text: the overview, or one command's.
std::string helpText(std::optional<Command> command);

}  // namespace kezo::cli
