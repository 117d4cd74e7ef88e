// Operating-system failures as errors in the host's style.
#pragma once
#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace common {

/// An operating-system failure as an error in the host's lower-case style
/// ("open /a/b: permission denied"), with the kind a caller tests for.
common::Error SystemError(const char* op, const std::string& path, int err);

/// The refusal of something at `path` that is not a regular file (a
/// directory, device or FIFO): "read /a/b: not a regular file".
common::Error NotRegularFileError(const char* op, const std::string& path);

/// The refusal of a file at `path` larger than `cap` bytes, the cap in MiB
/// where it is a whole number of them: "read /a/b: larger than 64 MiB".
common::Error TooLargeError(const char* op, const std::string& path, std::size_t cap);

}  // namespace common
