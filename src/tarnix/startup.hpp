#pragma once

namespace tarnix {

/// The process-wide start-up, first thing in main: the English translation
/// function, then the colour decision, then the host's temporary directory.
void InitStartup();

}  // namespace tarnix
