// One whole call of the bridge: the interpreter started, the call's texts
// published to the scripts, the files run, the interpreter finalised.
#pragma once
#include "corvane/bridge/bridge_call.hpp"

namespace corvane {

/// One whole call of the bridge: starts the interpreter, publishes the five
/// texts as globals of __main__, runs the files and finalises the interpreter.
/// Returns the result code.
int RunBridge(const BridgeCall& call);

}  // namespace corvane
