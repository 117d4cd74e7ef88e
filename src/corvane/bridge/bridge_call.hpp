// The value one call of the bridge runs with (the texts the scripts are given
// and the files they run) and the result codes the call ends with.
#pragma once
#include "corvane/bridge/py_file.hpp"

namespace corvane {

/// Everything one call of the bridge runs with.
struct BridgeCall {
  /// The plug-in directory; null stops the run before anything is written.
  const char* plugin_dir = nullptr;
  /// The stored IAM token (token type, one blank, the access token).
  const char* iam_token = nullptr;
  /// The current account's GUID.
  const char* account_id = nullptr;
  /// The current resource group's GUID.
  const char* resource_group = nullptr;
  /// The run's arguments joined with ",".
  const char* joined_args = nullptr;
  /// Where the scripts trace their HTTP traffic: "true", a file, or empty.
  const char* trace = nullptr;
  /// The scripts and files to use.
  PyFileTables files;
};

}  // namespace corvane
