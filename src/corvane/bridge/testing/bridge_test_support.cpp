/*
 * Turns test modules given as text into the file rows a bridge call carries, runs the bridge on
 * them and offsets its result code by kReturned.
 */
#include "corvane/bridge/testing/bridge_test_support.hpp"

#include "corvane/bridge/bridge_run.hpp"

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
               const std::string& main_code) {
  std::vector<PyFile> rows;
  // The rows borrow pointers into `modules`, so those strings must stay unchanged until RunBridge
  // returns.
  for (const Module& m : modules) {
    rows.push_back({m.Content.c_str(), static_cast<int32_t>(m.Content.size()), m.FileName.c_str(),
                    m.ModuleName.c_str(), m.Code.data(), static_cast<int32_t>(m.Code.size())});
  }
  const PyFile main_row{main.c_str(),     static_cast<int32_t>(main.size()),     "tarnix.py", "",
                        main_code.data(), static_cast<int32_t>(main_code.size())};
  call.Files.InMemory = rows;
  call.Files.EntryPoint = {&main_row, 1};
  // With kReturned at 100, a bridge result of 2 comes back as 102.
  return kReturned + RunBridge(call);
}

}  // namespace corvane::testing
