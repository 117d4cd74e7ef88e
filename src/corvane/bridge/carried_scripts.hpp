// The run of the carried scripts, as the plug-in starts it.
#pragma once
#include "common/error.hpp"

namespace corvane {

/// Runs the carried scripts with the six texts as globals; returns the result
/// code (0 done, 2 set-up failure or CorvaneException, 3 other exception, 1
/// when the interpreter cannot start). The interpreter is part of the
/// program, so there is no loader's reason to report.
///
/// The globals: `Nb_plugin_dir`, `IAM_token`, `User_account_id`,
/// `Resrouce_group_id`, `Nb_pass_args` and `Nb_trace`. `Nb_trace` is where
/// the scripts write the trace of their HTTP traffic: "true" for standard
/// error, otherwise the path of a file the program has checked it may append
/// to; empty (or null) for no trace.
common::Result<int> RunCarriedScripts(const char* plugin_dir, const char* iam_token,
                                      const char* account_id, const char* resource_group,
                                      const char* joined_args, const char* trace);

}  // namespace corvane
