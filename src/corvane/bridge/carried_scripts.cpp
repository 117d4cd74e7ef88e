/*
 * Puts the carried file tables into its own copy of the call and runs it.
 */
#include "corvane/bridge/carried_scripts.hpp"

#include "corvane/bridge/bridge_run.hpp"
#include "corvane/bridge/py_binary.hpp"

namespace corvane {

BridgeResult RunCarriedScripts(BridgeCall call) {
  call.Files = CarriedFiles();
  return RunBridge(call);
}

}  // namespace corvane
