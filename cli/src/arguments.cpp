/*
 * Turns the argument list into a Request, or into a UsageError at the first thing that does not
 * fit. The command is settled first, because each option is checked against the commands it
 * applies to. Options are driven by a table: a row names the commands, says whether a value
 * follows, and holds the function that checks the value and stores it in the Request. Arguments
 * that are not options are collected on the way and judged at the end, so they may stand before,
 * between or after the options.
 */
#include "arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "kezo/format.h"

namespace kezo::cli {

namespace {

struct CommandName {
  std::string_view name;
  Command command;
};

constexpr CommandName COMMANDS[] = {
    {"parse", Command::Parse}, {"summary", Command::Summary}, {"csv", Command::Csv},
    {"chat", Command::Chat},   {"demo", Command::Demo},       {"logs", Command::Logs},
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A whole number in decimal digits with an optional minus sign; nothing else, not even spaces.
std::optional<int64_t> readInteger(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  // Refuses both the empty text and a lone "-", since in either case no digit is left to read.
  if (i == text.size()) return std::nullopt;
  for (size_t k = i; k < text.size(); ++k) {
    if (!isDigit(text[k])) return std::nullopt;
  }
  std::string copy(text);
  // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would make
  // a good number fail. The copy above supplies the terminating null that a string_view lacks.
  errno = 0;
  long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<int64_t>(value);
}

// A plain decimal: optional minus, digits, optional fraction, optional exponent. strtod alone
// would also take hex, "inf" and "nan", which are never what someone meant.
std::optional<double> readDecimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "-" do
  // not.
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++exponent;
    if (exponent == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  std::string copy(text);
  double value = std::strtod(copy.c_str(), nullptr);
  // Well-formed text can still be too large for a double: "1e999" becomes infinity and is refused
  // here.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// HH:MM:SS of a real time of day, hours with one or two digits.
bool isClock(std::string_view text) {
  // The first colon splits off the hours, and the rest must be exactly MM:SS. For "9:05:30" the
  // colon is at 1 and the rest is "05:30"; "24:00:00" passes the shape checks but fails the range
  // check at the end.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2) return false;
  std::string_view rest = text.substr(colon + 1);
  if (rest.size() != 5 || rest[2] != ':') return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!isDigit(text[i])) return false;
  }
  for (size_t i : {0, 1, 3, 4}) {
    if (!isDigit(rest[i])) return false;
  }
  int hours = std::atoi(std::string(text.substr(0, colon)).c_str());
  int minutes = (rest[0] - '0') * 10 + (rest[1] - '0');
  int seconds = (rest[3] - '0') * 10 + (rest[4] - '0');
  return hours < 24 && minutes < 60 && seconds < 60;
}

using Result = std::optional<std::string>;  // an error message, or nothing when the value fits

// One row of the option table. An option that takes no value has apply called with an empty one. A
// message returned from apply means failure, so a filled Result is the bad case.
struct Option {
  std::string_view name;
  bool takesValue;
  std::initializer_list<Command> commands;
  Result (*apply)(Request& request, std::string_view value);
};

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

const Option OPTIONS[] = {
    {"--json",
     false,
     {Command::Parse, Command::Logs},
     [](Request& r, std::string_view) -> Result {
       r.json = true;
       return std::nullopt;
     }},
    {"--index",
     true,
     {Command::Csv, Command::Chat},
     [](Request& r, std::string_view v) -> Result {
       std::optional<int64_t> index = readInteger(v);
       if (!index)
         return "--index needs a whole number (negative counts from the end), not " + quoted(v);
       // The range cannot be checked here, as the number of fights is known only once the log is
       // open; selectFight does that.
       r.index = *index;
       return std::nullopt;
     }},
    {"--limit",
     true,
     {Command::Chat},
     [](Request& r, std::string_view v) -> Result {
       std::optional<int64_t> limit = readInteger(v);
       // The lower bound also matters to runChat, which casts the limit to size_t: a negative one
       // would turn into a huge count.
       if (!limit || *limit < 1)
         return "--limit needs a whole number of at least 1, not " + quoted(v);
       r.limit = *limit;
       return std::nullopt;
     }},
    {"--seconds",
     true,
     {Command::Demo},
     [](Request& r, std::string_view v) -> Result {
       std::optional<double> seconds = readDecimal(v);
       if (!seconds || *seconds < 0)
         return "--seconds needs a number of at least 0, not " + quoted(v);
       if (*seconds > MAX_DEMO_SECONDS)
         return "--seconds must be at most " + formatPlainInteger(MAX_DEMO_SECONDS) + ", not " +
                quoted(v);
       r.demo.seconds = *seconds;
       return std::nullopt;
     }},
    {"--seed",
     true,
     {Command::Demo},
     [](Request& r, std::string_view v) -> Result {
       std::optional<double> seed = readDecimal(v);
       if (!seed) return "--seed needs a number, not " + quoted(v);
       r.demo.seed = *seed;
       return std::nullopt;
     }},
    {"--boss-name",
     true,
     {Command::Demo},
     [](Request& r, std::string_view v) -> Result {
       // These would end the actor group or the line, and the log would no longer read back.
       if (v.find_first_of("\r\n]|") != std::string_view::npos) {
         return std::string("--boss-name must not contain a line break, \"]\" or \"|\"");
       }
       r.demo.bossName = std::string(v);
       return std::nullopt;
     }},
    {"--boss-hp",
     true,
     {Command::Demo},
     [](Request& r, std::string_view v) -> Result {
       std::optional<double> hp = readDecimal(v);
       if (!hp) return "--boss-hp needs a number, not " + quoted(v);
       r.demo.bossHp = *hp;
       return std::nullopt;
     }},
    {"--start-clock",
     true,
     {Command::Demo},
     [](Request& r, std::string_view v) -> Result {
       if (!isClock(v)) return "--start-clock needs a time of day as HH:MM:SS, not " + quoted(v);
       r.demo.startClock = std::string(v);
       return std::nullopt;
     }},
};

bool allows(const Option& option, Command command) {
  for (Command c : option.commands) {
    if (c == command) return true;
  }
  return false;
}

UsageError fail(std::string message) {
  return UsageError{std::move(message)};
}

}  // namespace

const char* commandName(Command command) {
  for (const CommandName& c : COMMANDS) {
    // Returning data() as a C string works because the names in COMMANDS are string literals,
    // which end in a null.
    if (c.command == command) return c.name.data();
  }
  return command == Command::Version ? "--version" : "help";
}

std::variant<Request, UsageError> parseArguments(const std::vector<std::string>& args) {
  Request request;
  if (args.empty()) return fail("no command given");
  std::string_view first = args[0];
  if (first == "--version" || first == "-V") {
    if (args.size() > 1) return fail("unexpected argument " + quoted(args[1]));
    request.command = Command::Version;
    return request;
  }
  if (first == "--help" || first == "-h" || first == "help") {
    request.command = Command::Help;
    // "help chat" asks for one command's text. An unknown name after "help" is no error: helpFor
    // stays empty, which selects the overview.
    if (first == "help" && args.size() > 1) {
      for (const CommandName& c : COMMANDS) {
        if (args[1] == c.name) request.helpFor = c.command;
      }
    }
    return request;
  }
  bool known = false;
  for (const CommandName& c : COMMANDS) {
    if (first == c.name) request.command = c.command, known = true;
  }
  if (!known) return fail("unknown command " + quoted(first));

  std::vector<std::string> positional;
  std::vector<std::string_view> seen;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Decides what is not an option: everything after "--", a lone "-" (standard input), and words
    // with a single dash such as "-x", except "-h".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
      positional.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Returns a fresh Request at once, so later arguments go unchecked and a missing file is no
      // error: "chat --help" works without one. Mistakes that stand before the help flag are still
      // reported.
      Request help;
      help.command = Command::Help;
      help.helpFor = request.command;
      return help;
    }
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    // Splits at the first "=" only, so "--boss-name=A=B" gives the value "A=B". "--index=" gives
    // an empty value, which is kept apart from no inline value at all.
    if (size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    }
    const Option* option = nullptr;
    for (const Option& o : OPTIONS) {
      if (o.name == name) option = &o;
    }
    if (option == nullptr) return fail("unknown option " + quoted(name));
    if (!allows(*option, request.command)) {
      return fail(std::string(name) + " does not apply to " + commandName(request.command));
    }
    // Compares names without their values, so "--index 1 --index=2" counts as given twice.
    for (std::string_view earlier : seen) {
      if (earlier == name) return fail(std::string(name) + " is given twice");
    }
    seen.push_back(name);
    std::string_view value;
    if (option->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];  // may start with "-": "--index -1"
      } else {
        return fail(std::string(name) + " needs a value");
      }
    } else if (inlineValue) {
      // Even an empty inline value is refused here, as in "--json=".
      return fail(std::string(name) + " takes no value");
    }
    if (Result error = option->apply(request, value)) return fail(*error);
  }

  switch (request.command) {
    case Command::Parse:
    case Command::Summary:
    case Command::Csv:
    case Command::Chat:
      if (positional.empty())
        return fail(std::string(commandName(request.command)) + " needs a log file");
      if (positional.size() > 1) return fail("unexpected argument " + quoted(positional[1]));
      request.file = positional[0];
      if (request.command == Command::Parse && !request.json) {
        return fail("parse writes JSON only: give --json (for a table, use summary)");
      }
      break;
    case Command::Logs:
      if (positional.size() > 1) return fail("unexpected argument " + quoted(positional[1]));
      // Without a DIR the field stays unset, which keeps it distinct from a DIR given as an empty
      // string.
      if (!positional.empty()) request.dir = positional[0];
      break;
    case Command::Demo:
      if (!positional.empty()) return fail("unexpected argument " + quoted(positional[0]));
      break;
    // Both have returned before this point and are not in COMMANDS; the cases only complete the
    // switch.
    case Command::Help:
    case Command::Version:
      break;
  }
  return request;
}

}  // namespace kezo::cli
