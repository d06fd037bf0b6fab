// Dispatches a page's call of one of the four host commands by its exact name,
// decoding the named arguments from a JSON object.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "kezo/host/log_files.h"
#include "kezo/host/result.h"

namespace kezo::host {

// The command's answer, or nothing when the name is not one of ours (the shell
// then answers not-found). ordered_json keeps members in the order written
// (path, name, size, modified; text, offset, size): callers print it as it is.
//
// Names are compared byte for byte. An argument that is missing or of the
// wrong type fails the call with a text naming the argument and the command,
// and the command does not run.
std::optional<Result<nlohmann::ordered_json>> handleHostCommand(std::string_view name,
                                                                const nlohmann::json& args);

// The JSON forms of the results, members in their fixed order.
nlohmann::ordered_json toJson(const LogFileInfo& info);
nlohmann::ordered_json toJson(const ReadChunk& chunk);

}  // namespace kezo::host
