#pragma once
#include <string>

namespace tarnix {

/// The installation prefix of the libpython at `library`: the nearest
/// directory above it that holds `landmark` (e.g. "lib/python3.11/os.py"),
/// symbolic links resolved first; empty when there is none.
std::string PrefixOfLibrary(const std::string& library, const std::string& landmark);

/// Starts the interpreter isolated from PYTHON* variables and the user's site
/// directory, with `home` (or, when null, the prefix of the libpython loaded)
/// as its home. On failure writes the reason to standard error and returns false.
bool StartInterpreter(const char* home);

}  // namespace tarnix
