#pragma once
#include <string>

namespace tarnix {

/// Flushes the interpreter's sys.stdout and sys.stderr, keeping a pending
/// exception pending, so that what the scripts wrote comes out first.
void FlushPythonStreams();

/// Writes one of the bridge's own messages to the unbuffered standard error,
/// after what the scripts wrote.
void WriteBridgeMessage(const std::string& text);

/// Fetches (and clears) the pending exception and returns its text form as
/// bytes: UTF-8, with escaped bytes of undecodable input given back as they were.
std::string TakePendingExceptionText();

/// Prints the pending exception with the interpreter's standard report; a
/// SystemExit ends the process here with its code.
void PrintPendingException();

}  // namespace tarnix
