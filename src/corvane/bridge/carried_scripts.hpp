// The run of the carried scripts, as the plug-in starts it.
#pragma once
#include "corvane/bridge/bridge_call.hpp"

namespace corvane {

/// Runs the carried scripts (cert.pem written back, the script modules, the
/// main script) with the texts of `call`; its own files are not used.
BridgeResult RunCarriedScripts(BridgeCall call);

}  // namespace corvane
