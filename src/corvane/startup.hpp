// The process-wide start-up, called first in main.
#pragma once

namespace corvane {

/// The process-wide start-up, first thing in main: the standard streams and
/// the interrupt, then the English translation function, the colour decision
/// and the host's temporary directory.
void InitStartup();

/// The process's exit status once the plug-in has run: 0, or 1 when what it
/// wrote to standard output could not all be written.
int ExitStatus();

}  // namespace corvane
