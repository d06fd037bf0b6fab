#pragma once
// The command line of kezo-cli as a value: which command, on what, with which options.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kezo/demo.h"

namespace kezo::cli {

enum class Command { Help, Version, Parse, Summary, Csv, Chat, Demo, Logs };

struct Request {
  Command command = Command::Help;
  std::optional<Command> helpFor;  // "kezo-cli chat --help"
  std::string file;                // parse, summary, csv, chat; "-" for standard input
  std::optional<std::string> dir;  // logs
  bool json = false;               // parse, logs
  int64_t index = -1;              // csv, chat: 0-based, negative counts from the end
  int64_t limit = 8;               // chat
  DemoOptions demo;
};

// A readable message for people; the caller prints it with the usage hint.
struct UsageError {
  std::string message;
};

// The longest demo fight, in seconds: about eleven and a half days of log (some 3 GB).
inline constexpr double MAX_DEMO_SECONDS = 1000000;

// args excludes the program name.
std::variant<Request, UsageError> parseArguments(const std::vector<std::string>& args);

const char* commandName(Command command);

}  // namespace kezo::cli
