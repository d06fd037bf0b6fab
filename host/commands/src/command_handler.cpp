/*
 * Turns a command name and its JSON arguments into a call of one of the file functions in
 * log_files.h, and the outcome back into JSON. The handler picks a run function by name. Where a
 * command takes arguments, its run function decodes them one at a time and returns at the first
 * bad one, before any file is touched. Errors from the file functions are passed on as they are,
 * and nothing is kept between calls.
 */
#include "kezo/host/command_handler.h"

#include <optional>

#include "text_rules.h"

namespace kezo::host {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

using Answer = Result<ordered_json>;

Error argumentError(std::string_view command, std::string_view argument, std::string_view problem) {
  std::string text = "invalid argument `";
  text.append(argument).append("` for command `").append(command).append("`: ").append(problem);
  return fail(std::move(text));
}

// Arguments that are not an object and an object without the member both give null, so both are
// reported as missing. A member holding JSON null is found, and fails on its type instead. The
// pointer leads into args and is good only while args lives unchanged.
const json* findArgument(const json& args, std::string_view argument) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(argument);
  return it == args.end() ? nullptr : &*it;
}

Result<std::string> stringArgument(std::string_view command, const json& args,
                                   std::string_view argument) {
  const json* value = findArgument(args, argument);
  if (!value) return argumentError(command, argument, "missing");
  if (!value->is_string()) return argumentError(command, argument, "expected a string");
  return value->get<std::string>();
}

Result<uint64_t> offsetArgument(std::string_view command, const json& args,
                                std::string_view argument) {
  const json* value = findArgument(args, argument);
  if (!value) return argumentError(command, argument, "missing");
  // A float (fractional, or an integer too large for a JavaScript number to
  // hold exactly) and a negative number are refused alike.
  if (value->is_number_unsigned()) return value->get<uint64_t>();
  // The library stores a parsed 5 as unsigned, but a value built in C++ from a signed int stays
  // signed, so it needs this second test. The sign is checked before the cast, which would turn -1
  // into 18446744073709551615.
  if (value->is_number_integer() && value->get<int64_t>() >= 0) {
    return static_cast<uint64_t>(value->get<int64_t>());
  }
  return argumentError(command, argument, "expected an unsigned 64-bit integer");
}

// Callers spell out T because it cannot be deduced from a lambda, and the lambda must capture
// nothing to become the plain function pointer taken here.
template <class T>
Answer answer(Result<T>&& result, ordered_json (*toResult)(T&&)) {
  if (!result) return std::move(result).error();
  return toResult(*std::move(result));
}

Answer runDefaultLogDir(const json&) {
  // A home folder named in some other encoding must not make the answer
  // unprintable as JSON.
  return answer<std::string>(defaultLogDir(),
                             [](std::string&& dir) { return ordered_json(utf8Lossy(dir)); });
}

Answer runListLogs(const json& args) {
  auto dir = stringArgument("list_logs", args, "dir");
  if (!dir) return std::move(dir).error();
  return answer<std::vector<LogFileInfo>>(listLogs(*dir), [](std::vector<LogFileInfo>&& logs) {
    ordered_json array = ordered_json::array();
    for (const auto& info : logs) array.push_back(toJson(info));
    return array;
  });
}

Answer runReadFrom(const json& args) {
  auto path = stringArgument("read_from", args, "path");
  if (!path) return std::move(path).error();
  auto offset = offsetArgument("read_from", args, "offset");
  if (!offset) return std::move(offset).error();
  return answer<ReadChunk>(readFrom(*path, *offset),
                           [](ReadChunk&& chunk) { return toJson(chunk); });
}

Answer runSaveText(const json& args) {
  auto path = stringArgument("save_text", args, "path");
  if (!path) return std::move(path).error();
  auto contents = stringArgument("save_text", args, "contents");
  if (!contents) return std::move(contents).error();
  Result<void> saved = saveText(*path, *contents);
  if (!saved) return std::move(saved).error();
  // Success has no data to report, so the answer is JSON null.
  return nullptr;
}

}  // namespace

ordered_json toJson(const LogFileInfo& info) {
  ordered_json object;
  object["path"] = info.path;
  object["name"] = info.name;
  object["size"] = info.size;
  // Clamped before the cast, since a negative time would wrap to a huge number: -1 is written as
  // 0.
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

std::optional<Result<ordered_json>> handleHostCommand(std::string_view name, const json& args) {
  if (name == "default_log_dir") return runDefaultLogDir(args);
  if (name == "list_logs") return runListLogs(args);
  if (name == "read_from") return runReadFrom(args);
  if (name == "save_text") return runSaveText(args);
  return std::nullopt;
}

}  // namespace kezo::host
