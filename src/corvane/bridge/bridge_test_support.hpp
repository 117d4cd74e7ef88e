#pragma once
#include <string>
#include <vector>

#include "common/testing/temp_dir.hpp"
#include "corvane/bridge/bridge_call.hpp"

namespace corvane::testing {

/// A child that ran the bridge exits with this plus the bridge's result code,
/// so a returned code is told apart from an exit requested by a script.
inline constexpr int kReturned = 100;

/// A script module handed to the bridge.
struct Module {
  std::string file_name;
  std::string module_name;
  std::string content;
  /// Code compiled at build time (magic number, marshalled code); may be empty.
  std::string code = {};
};

/// The exception module as the scripts define it.
Module ExceptionModule();

/// Loads the bridge module (the one built, unless `module` names another)
/// and runs `modules` and `main` with the texts and write-back rows of
/// `call`; returns kReturned plus the result code. Meant to run inside
/// RunInChild.
int RunScripts(BridgeCall call, const std::vector<Module>& modules, const std::string& main,
               const std::string& main_code = {}, const std::string& module = {});

/// A copy of the bridge module that every user may load, for a child that
/// runs as another user: the build folder may be closed to that user (a
/// checkout in root's home folder).
class ModuleForAnyUser {
 public:
  ModuleForAnyUser();
  const std::string& Path() const { return path_; }

 private:
  common::testing::TempDir dir_;
  std::string path_;
};

}  // namespace corvane::testing
