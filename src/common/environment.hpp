// Reading the process's environment variables.
#pragma once
#include <string>

namespace common {

/// The value of the environment variable `name`; empty when it is unset.
/// Read anew on each call: tests and the program's own start-up change it.
std::string EnvValue(const char* name);

}  // namespace common
