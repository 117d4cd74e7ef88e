#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/python_interpreter.hpp"

#include <Python.h>
#include <openssl/ssl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "corvane/bridge/hiding_module.hpp"

// The frozen-module table the build writes (freeze_modules.py).
extern "C" const struct _frozen corvane_frozen_modules[];

namespace corvane {
namespace {

bool Failed(PyStatus status) {
  if (!PyStatus_Exception(status)) return false;
  if (PyStatus_IsExit(status)) std::exit(status.exitcode);
  std::fprintf(stderr, "Fatal Python error: %s%s%s\n", status.func ? status.func : "",
               status.func ? ": " : "", status.err_msg ? status.err_msg : "unknown error");
  return true;
}

// The settings of the interpreter the program carries: every module it runs
// is inside the program; nothing of the machine's Python (its path, its
// site-packages, PYTHON* variables, a sitecustomize) is looked at.
PyStatus Configure(PyConfig& config) {
  PyConfig_InitIsolatedConfig(&config);
  // As a plain Py_Initialize: an interrupt becomes KeyboardInterrupt, so the
  // scripts' clean-up runs.
  config.install_signal_handlers = 1;
  config.site_import = 0;
  config.use_frozen_modules = 1;
  config.pathconfig_warnings = 0;
  // An empty search path, set: no file of the machine is ever imported.
  config.module_search_paths_set = 1;
  // With a home given the interpreter looks for no landmark files, and names
  // itself after the program rather than the first python3 on PATH.
  PyStatus status = PyConfig_SetString(&config, &config.home, L"/");
  if (!PyStatus_Exception(status)) {
    status = PyConfig_SetString(&config, &config.program_name, L"corvane-cli");
  }
  if (!PyStatus_Exception(status)) {
    status = PyConfig_SetString(&config, &config.executable, L"corvane-cli");
  }
  return status;
}

// requests warns on every import that the charset_normalizer the program
// carries is newer than it was tested with (it is; the program's own tests
// cover it, and chardet, which it would prefer, is not carried): that one
// class of warning is not shown, every other warning is.
constexpr char kQuietVersionWarning[] = R"(
import warnings
def _show(message, category, filename, lineno, file=None, line=None, _show=warnings.showwarning):
    if (category.__module__, category.__name__) != ("requests.exceptions", "RequestsDependencyWarning"):
        _show(message, category, filename, lineno, file, line)
warnings.showwarning = _show
del warnings, _show
)";

unsigned generation = 0;

}  // namespace

bool StartInterpreter() {
  if (Py_IsInitialized()) return true;
  // The machine's openssl.cnf must not change how the carried OpenSSL checks
  // certificates; the first initialisation decides, for good.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  PyImport_FrozenModules = corvane_frozen_modules;
  if (!AddHidingModule()) return false;

  // UTF-8 mode: the scripts' output and file names are UTF-8 whatever the
  // locale, matching the globals, which are decoded as UTF-8. The process
  // locale is left as the program set it.
  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  preconfig.utf8_mode = 1;
  if (Failed(Py_PreInitialize(&preconfig))) return false;

  PyConfig config;
  PyStatus status = Configure(config);
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (Failed(status)) return false;
  const bool quiet = PyRun_SimpleString(kQuietVersionWarning) == 0;
  ++generation;
  // Whoever needs the interpreter takes it, on whichever thread it runs.
  PyEval_SaveThread();
  return quiet;
}

unsigned InterpreterGeneration() { return generation; }

void UseInterpreterSignalHandlers() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction current {};
  if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  // The builtin module: the signal package would import enum for nothing.
  PyObject* module = PyImport_ImportModule("_signal");
  PyObject* handler = module ? PyObject_GetAttrString(module, "default_int_handler") : nullptr;
  PyObject* result =
      handler ? PyObject_CallMethod(module, "signal", "iO", SIGINT, handler) : nullptr;
  if (result == nullptr) PyErr_Clear();
  Py_XDECREF(result);
  Py_XDECREF(handler);
  Py_XDECREF(module);
}

InterpreterLock::InterpreterLock() : state_(PyGILState_Ensure()) {}

InterpreterLock::~InterpreterLock() { PyGILState_Release(static_cast<PyGILState_STATE>(state_)); }

SavedSignals::SavedSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
}

SavedSignals::~SavedSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
}

}  // namespace corvane
