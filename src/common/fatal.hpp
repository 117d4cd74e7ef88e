// The end of the process for the conditions it must not go on from.
#pragma once
#include <string_view>

namespace common {

/// Ends the process with `status` after standard output is flushed and
/// `message` is written to standard error as one line. Only for states the
/// program must not go on from: a faulty build, a host configuration that
/// can be neither read nor saved, metadata that cannot be written.
[[noreturn]] void Fatal(int status, std::string_view message);

}  // namespace common
