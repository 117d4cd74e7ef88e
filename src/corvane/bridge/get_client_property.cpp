/*
 * Exports two C entry points into the bridge: one builds the call from six strings and the carried
 * files, the other runs a call that its caller has filled in.
 */
#include "corvane/bridge/bridge_entry.hpp"
#include "corvane/bridge/bridge_run.hpp"
#include "corvane/bridge/py_binary.hpp"

// Keeps the symbol exported even when the library is built with hidden visibility.
#define BRIDGE_EXPORT __attribute__((visibility("default")))

extern "C" BRIDGE_EXPORT int GetClientProperty(const char* plugin_dir, const char* iam_token,
                                               const char* account_id, const char* resource_group,
                                               const char* joined_args, const char* trace) {
  corvane::BridgeCall call;
  call.plugin_dir = plugin_dir;
  call.iam_token = iam_token;
  call.account_id = account_id;
  call.resource_group = resource_group;
  call.joined_args = joined_args;
  call.trace = trace;
  call.files = corvane::CarriedFiles();
  return corvane::RunBridge(call);
}

extern "C" BRIDGE_EXPORT int RunClientScripts(const corvane::BridgeCall* call) {
  return corvane::RunBridge(*call);
}
