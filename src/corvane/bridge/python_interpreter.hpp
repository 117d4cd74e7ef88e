// The interpreter the program carries: starting it, holding it, and the
// signal handlers it and the program take turns at.
#pragma once
#include <signal.h>

#include <iterator>

namespace corvane {

/// Starts the interpreter the program carries, isolated from any Python of the
/// machine, unless it runs already; false on failure, after the interpreter's
/// reason on standard error. Once started it is held by no thread: a caller
/// takes it with an InterpreterLock. The script run and the REST transport
/// share one interpreter, whichever comes first starting it.
bool StartInterpreter();

/// Counts the starts of the interpreter: a Python object kept from an earlier
/// start is gone with the interpreter that made it.
unsigned InterpreterGeneration();

/// Lets the scripts' clean-up run on Ctrl-C as a fresh start would: an
/// interrupt becomes KeyboardInterrupt where the process has no handler of its
/// own, and a closed pipe or a file past its size limit is an error, not the
/// end of the process. For an interpreter started while the program's own
/// dispositions were in place. Needs the interpreter, on the main thread.
void UseInterpreterSignalHandlers();

/// Holds the interpreter (its global lock) for the calling thread, in scope.
class InterpreterLock {
 public:
  InterpreterLock();
  ~InterpreterLock();
  InterpreterLock(const InterpreterLock&) = delete;
  InterpreterLock& operator=(const InterpreterLock&) = delete;

 private:
  int state_;
};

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
