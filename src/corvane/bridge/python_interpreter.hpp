#pragma once
#include <signal.h>

#include <iterator>
#include <string>

namespace corvane {

/// The nearest directory above the real path of `library` holding `landmark`, or "".
std::string PrefixOfLibrary(const std::string& library, const std::string& landmark);

/// Starts an isolated interpreter at `home` (null: libpython's own prefix); false on failure.
bool StartInterpreter(const char* home);

/// Restores, at the end of its scope, the signal dispositions the interpreter changes.
class SavedSignals {
 public:
  SavedSignals();
  ~SavedSignals();
  SavedSignals(const SavedSignals&) = delete;
  SavedSignals& operator=(const SavedSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  struct sigaction saved_[std::size(kSignals)];
};

}  // namespace corvane
