// How the bridge reports what happens in the interpreter: pending exceptions,
// requested process ends and output that cannot be written.
#pragma once
#include <string>

#include "corvane/bridge/py_file.hpp"

namespace corvane {

/// Flushes the interpreter's sys.stdout and sys.stderr, keeping a pending
/// exception pending, so that what the scripts wrote comes out first.
void FlushPythonStreams();

/// Writes one of the bridge's own messages to the unbuffered standard error,
/// after what the scripts wrote.
void WriteBridgeMessage(const std::string& text);

/// Fetches (and clears) the pending exception and returns its text form as
/// bytes: UTF-8, with escaped bytes of undecodable input given back as they were.
std::string TakePendingExceptionText();

/// Prints the pending exception in the interpreter's standard form: every
/// frame's file and line, the exception last. Source lines come only from
/// `sources` (the carried scripts, the main one as "<string>"), never from a
/// file of the machine.
void PrintPendingException(const PyFileTables& sources = {});

/// Added to a process exit status to tell it from a result code: the bridge
/// finalises the interpreter and then ends the process with that status.
inline constexpr int kEndProcess = 0x100;

/// Statuses of the ends that are not failures of the command.
inline constexpr int kInterruptedStatus = 130;
inline constexpr int kBrokenPipeStatus = 128 + 13;
inline constexpr int kOutputFailedStatus = 1;

/// What the pending exception asks of the process, reported and cleared:
/// kEndProcess plus the status for a SystemExit (its text printed), an
/// interrupt ("Interrupted.") and output that could not be written; 0, with
/// the exception left pending, for anything else.
int TakeProcessEnding();

/// Flushes sys.stdout; kEndProcess plus a status when it cannot be written
/// (reported), else 0.
int FlushOutput();

}  // namespace corvane
