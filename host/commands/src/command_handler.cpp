#include "kezo/host/command_handler.h"

#include <optional>

#include "text_rules.h"

namespace kezo::host {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// An argument that could not be decoded: the call fails with this text.
struct ArgumentError {
  std::string text;
};

ArgumentError argumentError(std::string_view command, std::string_view argument,
                            std::string_view problem) {
  std::string text = "invalid argument `";
  text.append(argument).append("` for command `").append(command).append("`: ").append(problem);
  return {std::move(text)};
}

const json* findArgument(const json& args, std::string_view argument) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(argument);
  return it == args.end() ? nullptr : &*it;
}

std::variant<std::string, ArgumentError> stringArgument(std::string_view command, const json& args,
                                                        std::string_view argument) {
  const json* value = findArgument(args, argument);
  if (!value) return argumentError(command, argument, "missing");
  if (!value->is_string()) return argumentError(command, argument, "expected a string");
  return value->get<std::string>();
}

std::variant<uint64_t, ArgumentError> offsetArgument(std::string_view command, const json& args,
                                                     std::string_view argument) {
  const json* value = findArgument(args, argument);
  if (!value) return argumentError(command, argument, "missing");
  // A float (fractional, or an integer too large for a JavaScript number to
  // hold exactly) and a negative number are refused alike.
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  if (value->is_number_integer() && value->get<int64_t>() >= 0) {
    return static_cast<uint64_t>(value->get<int64_t>());
  }
  return argumentError(command, argument, "expected an unsigned 64-bit integer");
}

template <class T>
CommandReply answer(Outcome<T>&& outcome, ordered_json (*toResult)(T&&)) {
  if (auto* error = std::get_if<1>(&outcome)) {
    return CommandReply{true, false, nullptr, std::move(*error)};
  }
  return CommandReply{true, true, toResult(std::get<0>(std::move(outcome))), {}};
}

CommandReply refused(ArgumentError&& error) {
  return CommandReply{true, false, nullptr, std::move(error.text)};
}

CommandReply runDefaultLogDir(const json&) {
  // A home folder named in some other encoding must not make the answer
  // unprintable as JSON.
  return answer<std::string>(defaultLogDir(),
                             [](std::string&& dir) { return ordered_json(utf8Lossy(dir)); });
}

CommandReply runListLogs(const json& args) {
  auto dir = stringArgument("list_logs", args, "dir");
  if (auto* error = std::get_if<ArgumentError>(&dir)) return refused(std::move(*error));
  return answer<std::vector<LogFileInfo>>(listLogs(std::get<std::string>(dir)),
                                          [](std::vector<LogFileInfo>&& logs) {
                                            ordered_json array = ordered_json::array();
                                            for (const auto& info : logs)
                                              array.push_back(toJson(info));
                                            return array;
                                          });
}

CommandReply runReadFrom(const json& args) {
  auto path = stringArgument("read_from", args, "path");
  if (auto* error = std::get_if<ArgumentError>(&path)) return refused(std::move(*error));
  auto offset = offsetArgument("read_from", args, "offset");
  if (auto* error = std::get_if<ArgumentError>(&offset)) return refused(std::move(*error));
  return answer<ReadChunk>(readFrom(std::get<std::string>(path), std::get<uint64_t>(offset)),
                           [](ReadChunk&& chunk) { return toJson(chunk); });
}

CommandReply runSaveText(const json& args) {
  auto path = stringArgument("save_text", args, "path");
  if (auto* error = std::get_if<ArgumentError>(&path)) return refused(std::move(*error));
  auto contents = stringArgument("save_text", args, "contents");
  if (auto* error = std::get_if<ArgumentError>(&contents)) return refused(std::move(*error));
  return answer<std::monostate>(
      saveText(std::get<std::string>(path), std::get<std::string>(contents)),
      [](std::monostate&&) { return ordered_json(nullptr); });
}

}  // namespace

ordered_json toJson(const LogFileInfo& info) {
  ordered_json object;
  object["path"] = info.path;
  object["name"] = info.name;
  object["size"] = info.size;
  object["modified"] = static_cast<uint64_t>(info.modified < 0 ? 0 : info.modified);
  return object;
}

ordered_json toJson(const ReadChunk& chunk) {
  ordered_json object;
  object["text"] = chunk.text;
  object["offset"] = chunk.offset;
  object["size"] = chunk.size;
  return object;
}

CommandReply handleHostCommand(std::string_view name, const json& args) {
  if (name == "default_log_dir") return runDefaultLogDir(args);
  if (name == "list_logs") return runListLogs(args);
  if (name == "read_from") return runReadFrom(args);
  if (name == "save_text") return runSaveText(args);
  return CommandReply{false, false, nullptr, {}};
}

}  // namespace kezo::host
