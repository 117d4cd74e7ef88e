// Runs the carried scripts as the program does once it has read the host
// configuration:
//   bridge_driver PLUGIN_DIR IAM_TOKEN ACCOUNT_ID RESOURCE_GROUP JOINED_ARGS [TRACE]
// Exits with the bridge's result code (0, 1, 2 or 3), or with the status the
// scripts end the process with. The texts are handed over as the bytes received.
#include <cstdio>

#include "corvane/bridge/carried_scripts.hpp"

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: %s PLUGIN_DIR IAM_TOKEN ACCOUNT_ID RESOURCE_GROUP JOINED_ARGS [TRACE]\n",
                 argv[0]);
    return 99;
  }
  corvane::BridgeCall call;
  call.PluginDir = argv[1];
  call.IAMToken = argv[2];
  call.AccountID = argv[3];
  call.ResourceGroup = argv[4];
  call.JoinedArgs = argv[5];
  call.Trace = argc == 7 ? argv[6] : "";
  return corvane::RunCarriedScripts(call);
}
