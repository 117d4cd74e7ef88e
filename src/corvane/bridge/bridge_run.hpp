// One whole call of the bridge: the interpreter started, the call's texts
// published to the scripts, the files run, the interpreter finalised.
#pragma once
#include "corvane/bridge/bridge_call.hpp"

namespace corvane {

/// One whole call of the bridge: starts the interpreter, publishes the texts
/// of `call` as globals of __main__, runs its files and finalises the
/// interpreter. A script that ends the process ends it here, once the
/// interpreter is finalised; otherwise returns how the call ended.
BridgeResult RunBridge(const BridgeCall& call);

}  // namespace corvane
