// The built-in module _hiding, through which the scripts hide what the
// program hides, with the program's own code and the secrets of the run.
#pragma once

namespace corvane {

/// Adds _hiding to the interpreter's built-in modules; before it starts
/// (every start: ending the interpreter forgets the addition).
bool AddHidingModule();

}  // namespace corvane
