#pragma once
// The command line of kezo-cli as a value: which command, on what, with which options.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kezo/demo.h"

namespace kezo::cli {

enum class Command { Help, Parse, Summary, Csv, Chat, Demo, Logs };

struct Request {
  Command command = Command::Help;
  std::optional<Command> helpFor;  // "kezo-cli chat --help"
  std::string file;                // parse, summary, csv, chat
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

// args excludes the program name.
std::variant<Request, UsageError> parseArguments(const std::vector<std::string>& args);

const char* commandName(Command command);

}  // namespace kezo::cli
