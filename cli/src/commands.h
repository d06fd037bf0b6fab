#pragma once
// The subcommands of kezo-cli. Each writes its result to out and its complaints to err, and
// returns the process exit code.
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "terminal_text.h"

namespace kezo::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;     // a file could not be read, or holds no such fight
inline constexpr int EXIT_BAD_USAGE = 2;  // the command line itself is wrong

// What the process was given besides its arguments.
struct Console {
  std::istream* in = nullptr;  // standard input, read for the file "-"
  bool outIsTerminal = false;  // names and file names are then written with controls escaped
  bool errIsTerminal = false;
};

struct Io {
  std::ostream& out;
  std::ostream& err;
  Console console;

  // A name or file name as it may be written to out, or to err.
  std::string shownOut(std::string_view text) const { return shownOn(console.outIsTerminal, text); }
  std::string shownErr(std::string_view text) const { return shownOn(console.errIsTerminal, text); }
};

// args excludes the program name.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const Console& console = {});

int runParse(const Request& request, const Io& io);
int runSummary(const Request& request, const Io& io);
int runCsv(const Request& request, const Io& io);
int runChat(const Request& request, const Io& io);
int runDemo(const Request& request, const Io& io);
int runLogs(const Request& request, const Io& io);

// The usage text: the overview, or one command's.
std::string helpText(std::optional<Command> command);

// "kezo-cli 1.0.0"
std::string versionText();

}  // namespace kezo::cli
