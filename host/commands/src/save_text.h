// Saving a text file through a given write step, so that a test can make the
// disk fill up part way through.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "kezo/host/log_files.h"
#include "os_files.h"

namespace kezo::host {

// Bytes of one write that the file accepted, or the failure text.
using WriteStep =
    std::function<Result<std::size_t>(os::File& file, const char* bytes, std::size_t count)>;

// saveText with every write going through write.
Result<void> saveTextThrough(const std::string& path, const std::string& contents,
                             const WriteStep& write);

}  // namespace kezo::host
