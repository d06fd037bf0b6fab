/*
 * Holds the usage texts as literals and picks one by command. They repeat by hand what other code
 * decides, such as the default index -1 and limit 8 in Request, the longest demo in
 * MAX_DEMO_SECONDS and the exit codes in commands.h, so a change there needs the same change here.
 */
#include "commands.h"

namespace kezo::cli {

namespace {

// One string joined from adjacent literals, so each line needs its own "\n". The backslash before
// xNN is doubled because a single one would start a hex escape.
constexpr const char* OVERVIEW =
    "Usage: kezo-cli COMMAND [OPTIONS]\n"
    "\n"
    "Reads combat logs of Star Wars: The Old Republic and writes what Kezo Rezov makes of them.\n"
    "\n"
    "Commands:\n"
    "  parse --json FILE          every fight of the log as a JSON array of stored fights\n"
    "  summary FILE               a table of the log's fights and their top actors\n"
    "  csv FILE [--index I]       the CSV export of one fight (default: the last)\n"
    "  chat FILE [--index I] [--limit N]\n"
    "                             the chat summary of one fight (default: the last)\n"
    "  demo [--seconds N] [--seed N] [--boss-name S] [--boss-hp N] [--start-clock HH:MM:SS]\n"
    "                             a synthetic combat log\n"
    "  logs [--json] [DIR]        the combat logs of a folder, newest first\n"
    "                             (default: the game's log folder)\n"
    "  --version, -V              the program's name and version\n"
    "\n"
    "Run \"kezo-cli COMMAND --help\" for the details of one command.\n"
    "A FILE of \"-\" is standard input. A log's last line is read only once it ends with a line\n"
    "feed; only regular files are read (never a pipe or device by name). A file that shrinks\n"
    "while it is read is read again from the start, once. Fight indexes count from 0; negative\n"
    "ones count from the end (-1 is the last fight). On a terminal, control characters in names\n"
    "are shown as \\xNN; piped output keeps every byte.\n"
    "Exit status: 0 on success, 1 when a file cannot be read or holds no such fight,\n"
    "2 when the command line is wrong.\n";

}  // namespace

// The argument is the helpFor of a Request, set by both "help chat" and "chat --help". An empty
// one selects the overview.
std::string helpText(std::optional<Command> command) {
  if (!command) return OVERVIEW;
  switch (*command) {
    // --json stands without brackets because parseArguments refuses parse without it; for logs it
    // is optional and bracketed.
    case Command::Parse:
      return "Usage: kezo-cli parse --json FILE\n"
             "Writes one JSON array: every fight of FILE as stored by the program, in the order\n"
             "the fights began, with the file's name as their source.\n";
    case Command::Summary:
      return "Usage: kezo-cli summary FILE\n"
             "Lists the fights of FILE with their boss, start, length and the top actors' rates.\n";
    case Command::Csv:
      return "Usage: kezo-cli csv FILE [--index I]\n"
             "Writes the CSV export of fight I of FILE (0-based; negative counts from the end;\n"
             "default -1, the last fight).\n";
    case Command::Chat:
      return "Usage: kezo-cli chat FILE [--index I] [--limit N]\n"
             "Writes the chat summary of fight I of FILE (default: the last), listing at most N\n"
             "actors per line (default 8).\n";
    // The limit of 1000000 must match MAX_DEMO_SECONDS. The defaults come from DemoOptions, which
    // a Request holds unchanged until an option sets a field.
    case Command::Demo:
      return "Usage: kezo-cli demo [--seconds N] [--seed N] [--boss-name S] [--boss-hp N]\n"
             "                     [--start-clock HH:MM:SS]\n"
             "Writes a synthetic combat log: six characters fight one boss.\n"
             "Defaults: 180 seconds (at most 1000000), seed 42, \"Vorrkh the Unbroken\" with\n"
             "9800000 health, combat starting at 21:14:03. The same options always give the\n"
             "same text, written line by line as it is made.\n";
    case Command::Logs:
      return "Usage: kezo-cli logs [--json] [DIR]\n"
             "Lists the combat logs (combat_*.txt) of DIR, newest first; DIR defaults to the\n"
             "game's log folder; a folder that does not exist is an error (exit status 1).\n"
             "With --json, writes the list as the program's list_logs does (for a missing\n"
             "folder, an empty list).\n";
    // These have no text of their own and fall through to the overview. With no default label, a
    // compiler that warns about unhandled enum values can point here when a Command is added.
    case Command::Help:
    case Command::Version:
      break;
  }
  return OVERVIEW;
}

}  // namespace kezo::cli
