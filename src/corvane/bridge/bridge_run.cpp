#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/bridge_run.hpp"

#include <Python.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corvane/bridge/py_binary.hpp"
#include "corvane/bridge/python_errors.hpp"
#include "corvane/bridge/python_interpreter.hpp"

namespace corvane {
namespace {

// Text as str, decoded as UTF-8 with escapes for undecodable bytes so that no
// byte is lost; a missing text is published as empty.
bool Publish(PyObject* dict, const char* name, const char* text) {
  const char* bytes = text != nullptr ? text : "";
  PyObject* value =
      PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(std::strlen(bytes)), "surrogateescape");
  if (value == nullptr) return false;
  const int rc = PyDict_SetItemString(dict, name, value);
  Py_DECREF(value);
  return rc == 0;
}

bool PublishGlobals(PyObject* dict, const BridgeCall& call) {
  return Publish(dict, "IAM_token", call.IAMToken) &&
         Publish(dict, "Nb_plugin_dir", call.PluginDir) &&
         Publish(dict, "User_account_id", call.AccountID) &&
         Publish(dict, "Resource_group_id", call.ResourceGroup) &&
         Publish(dict, "Nb_pass_args", call.JoinedArgs) && Publish(dict, "Nb_trace", call.Trace);
}

void UseDefaultInterruptHandler() {
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  signal(SIGINT, SIG_DFL);
}

}  // namespace

BridgeResult RunBridge(const BridgeCall& call) {
  // The interpreter writes to the file descriptors directly: what the program
  // printed before (the banner) must be out first. The program prints through
  // stdio only: <iostream> here would make every start, a metadata answer
  // included, pay for setting up the C++ streams.
  std::fflush(nullptr);

  const SavedSignals signals;
  // The interpreter turns an interrupt into KeyboardInterrupt, so that the
  // scripts can clean up, only when it finds the default disposition; the
  // program's own handler is back once the interpreter is gone.
  UseDefaultInterruptHandler();
  // The REST transport may have started it, under the program's own handlers.
  const bool was_running = Py_IsInitialized() != 0;
  if (!StartInterpreter()) return kInterpreterFailed;
  // Held from here until the interpreter ends.
  PyGILState_Ensure();
  if (was_running) UseInterpreterSignalHandlers();
  PyObject* main_dict = PyModule_GetDict(PyImport_AddModule("__main__"));
  int rc;
  if (PublishGlobals(main_dict, call)) {
    rc = RunPyFiles(main_dict, call.PluginDir, call.Files);
  } else {
    PrintPendingException();
    rc = kScriptsCrashed;
  }
  // A set-up failure leaves its error pending on purpose; it is dropped here.
  PyErr_Clear();
  // A command that ends well has not ended well if its output is lost.
  if (rc == kScriptsDone) rc = FlushOutput();
  FlushPythonStreams();
  PyErr_Clear();
  if (Py_FinalizeEx() < 0 && rc == kScriptsDone) rc = kEndProcess + kOutputFailedStatus;
  if (rc >= kEndProcess) {
    std::fflush(nullptr);
    std::exit(rc - kEndProcess);
  }
  return static_cast<BridgeResult>(rc);
}

}  // namespace corvane
