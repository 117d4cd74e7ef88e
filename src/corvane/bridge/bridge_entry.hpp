#pragma once
// The C entries of the bridge module (corvane_bridge.so). The program does not
// link the module: it loads it at run time and looks these names up.
#include "corvane/bridge/bridge_call.hpp"

extern "C" {

/// Runs the carried scripts with the six texts as globals; returns the result
/// code (0 done, 2 set-up failure or CorvaneException, 3 other exception, 1
/// when the interpreter cannot start).
///
/// The globals: `Nb_plugin_dir`, `IAM_token`, `User_account_id`,
/// `Resrouce_group_id`, `Nb_pass_args` and `Nb_trace`. `Nb_trace` is where
/// the scripts write the trace of their HTTP traffic: "true" for standard
/// error, otherwise the path of a file the program has checked it may append
/// to; empty (or null) for no trace.
int GetClientProperty(const char* plugin_dir, const char* iam_token, const char* account_id,
                      const char* resource_group, const char* joined_args, const char* trace);

/// The same run on the tables and home given in `call` (tests).
int RunClientScripts(const corvane::BridgeCall* call);

}  // extern "C"

namespace corvane {

/// Type of the module's `GetClientProperty`.
using GetClientPropertyFunc = decltype(&::GetClientProperty);
/// Type of the module's `RunClientScripts`.
using RunClientScriptsFunc = decltype(&::RunClientScripts);

}  // namespace corvane
