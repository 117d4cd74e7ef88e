#pragma once
#include <signal.h>

#include <iterator>

namespace corvane {

/// Starts the interpreter the program carries, isolated from any Python of the
/// machine; false on failure, after the interpreter's reason on standard error.
bool StartInterpreter();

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
