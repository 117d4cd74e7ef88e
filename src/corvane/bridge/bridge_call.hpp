// The value one call of the bridge runs with (the texts the scripts are given
// and the files they run) and the result codes the call ends with.
#pragma once
#include "corvane/bridge/py_file.hpp"

namespace corvane {

/// Everything one call of the bridge runs with. The texts are published to
/// the scripts as globals of __main__ (the names in brackets), decoded as
/// UTF-8 with escapes for bytes that are not; a null text is published empty.
struct BridgeCall {
  /// The plug-in directory (`Nb_plugin_dir`); null stops the run before
  /// anything is written.
  const char* PluginDir = nullptr;
  /// The stored IAM token: token type, one blank, the access token (`IAM_token`).
  const char* IAMToken = nullptr;
  /// The current account's GUID (`User_account_id`).
  const char* AccountID = nullptr;
  /// The current resource group's GUID (`Resource_group_id`).
  const char* ResourceGroup = nullptr;
  /// The command's arguments joined with "," (`Nb_pass_args`).
  const char* JoinedArgs = nullptr;
  /// Where the scripts trace their HTTP traffic (`Nb_trace`): "true" for
  /// standard error, otherwise the path of a file the program has checked it
  /// may append to; empty for no trace.
  const char* Trace = nullptr;
  /// The scripts and files to run; RunCarriedScripts runs the carried ones.
  PyFileTables Files;
};

/// How a call of the bridge ended; the run reports each one its own way.
enum BridgeResult : int {
  /// The command ran to its end.
  kScriptsDone = 0,
  /// The interpreter could not start; its reason is on standard error.
  kInterpreterFailed = 1,
  /// A carried file could not be written or loaded, or the scripts raised
  /// CorvaneException: the message is on standard error already.
  kScriptsFailed = 2,
  /// The scripts raised any other exception; its traceback is on standard error.
  kScriptsCrashed = 3,
};

}  // namespace corvane
