#pragma once
#include <signal.h>

#include <iterator>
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

/// Keeps the dispositions of the signals the interpreter takes over (it
/// ignores SIGPIPE and SIGXFSZ and does not put them back) and restores them
/// when it goes out of scope.
class SavedSignals {
 public:
  SavedSignals();
  ~SavedSignals();
  SavedSignals(const SavedSignals&) = delete;
  SavedSignals& operator=(const SavedSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGPIPE, SIGXFSZ};
  struct sigaction saved_[std::size(kSignals)];
};

}  // namespace tarnix
