// Test support: runs the bridge on modules and a main script given as text,
// in this process or in a forked child.
#pragma once
#include <string>
#include <vector>

#include "corvane/bridge/bridge_call.hpp"

namespace corvane::testing {

/// A child that ran the bridge exits with this plus the bridge's result code,
/// so a returned code is told apart from an exit requested by a script.
inline constexpr int kReturned = 100;

/// A script module handed to the bridge.
struct Module {
  std::string FileName;
  std::string ModuleName;
  std::string Content;
  /// Code compiled at build time (magic number, marshalled code); may be empty.
  std::string Code = {};
};

/// The exception module as the scripts define it.
Module ExceptionModule();

/// Runs `modules` and `main` through the bridge with the texts and
/// write-back rows of `call`; returns kReturned plus the result code. Meant
/// to run inside RunInChild: the interpreter starts once per process.
int RunScripts(BridgeCall call, const std::vector<Module>& modules, const std::string& main,
               const std::string& main_code = {});

}  // namespace corvane::testing
