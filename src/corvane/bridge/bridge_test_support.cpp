/*
 * Prepares and makes the call with which tests run small scripts in the bridge. RunScripts opens a
 * bridge module, lays the Module texts out as PyFile rows and calls RunClientScripts through its
 * symbol; ExceptionModule supplies a common script and ModuleForAnyUser a copy of the module to
 * open. A script that exits ends the process inside that call, so kReturned is added only after a
 * real return.
 */
#include "corvane/bridge/bridge_test_support.hpp"

#include <cstdio>
#include <filesystem>

#include "common/shared_module.hpp"
#include "corvane/bridge/bridge_entry.hpp"

namespace corvane::testing {

Module ExceptionModule() {
  return {"exception.py", "exception",
          "class CorvaneException(Exception):\n"
          "    def __init__(self, value):\n"
          "        self.value = value\n"
          "\n"
          "    def __str__(self):\n"
          "        return str(self.value)\n"};
}

int RunScripts(BridgeCall call, const std::vector<Module>& modules, const std::string& main,
               const std::string& main_code, const std::string& module) {
  const auto loaded = common::SharedModule::Open(module.empty() ? CORVANE_BRIDGE_MODULE : module);
  const auto entry = loaded.value.Symbol("RunClientScripts");
  if (loaded.err || entry.err) {
    std::fprintf(stderr, "cannot load the bridge: %s%s\n", loaded.err.Message().c_str(),
                 entry.err.Message().c_str());
    // Below kReturned, so it cannot pass for a bridge result.
    return 99;
  }
  std::vector<PyFile> rows;
  for (const Module& m : modules) {
    rows.push_back({m.content.c_str(), static_cast<int32_t>(m.content.size()), m.file_name.c_str(),
                    m.module_name.c_str(), m.code.data(), static_cast<int32_t>(m.code.size())});
  }
  const PyFile main_row{main.c_str(),     static_cast<int32_t>(main.size()),     "tarnix.py", "",
                        main_code.data(), static_cast<int32_t>(main_code.size())};
  call.files.in_memory = rows;
  call.files.entry_point = {&main_row, 1};
  return kReturned + reinterpret_cast<RunClientScriptsFunc>(entry.value)(&call);
}

ModuleForAnyUser::ModuleForAnyUser() {
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(dir_.Path()) / "corvane_bridge.so";
  fs::copy_file(CORVANE_BRIDGE_MODULE, copy);
  // Read permission on the file and search permission on its folder are enough to load it.
  fs::permissions(copy, fs::perms(0644));
  fs::permissions(dir_.Path(), fs::perms(0755));
  path_ = copy.string();
}

}  // namespace corvane::testing
