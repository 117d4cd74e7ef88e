#include "corvane/bridge/carried_scripts.hpp"

#include "corvane/bridge/bridge_run.hpp"
#include "corvane/bridge/py_binary.hpp"

namespace corvane {

common::Result<int> RunCarriedScripts(const char* plugin_dir, const char* iam_token,
                                      const char* account_id, const char* resource_group,
                                      const char* joined_args, const char* trace) {
  BridgeCall call;
  call.plugin_dir = plugin_dir;
  call.iam_token = iam_token;
  call.account_id = account_id;
  call.resource_group = resource_group;
  call.joined_args = joined_args;
  call.trace = trace;
  call.files = CarriedFiles();
  return {RunBridge(call), {}};
}

}  // namespace corvane
