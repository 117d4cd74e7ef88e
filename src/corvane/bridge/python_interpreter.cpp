#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/python_interpreter.hpp"

#include <Python.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvane {
namespace {

const std::string kVersionDir =
    "python" + std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);

std::string LoadedLibpython() {
  Dl_info info;
  if (dladdr(&PyBaseObject_Type, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

// This module is loaded with RTLD_LOCAL, and so is libpython with it; the
// interpreter's own extension modules (_ssl, _json, ...) expect its symbols to
// be global.
void ShareInterpreterSymbols(const std::string& library) {
  if (library.empty()) return;
  dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
}

bool Failed(PyStatus status) {
  if (!PyStatus_Exception(status)) return false;
  if (PyStatus_IsExit(status)) std::exit(status.exitcode);
  std::fprintf(stderr, "Fatal Python error: %s%s%s\n", status.func ? status.func : "",
               status.func ? ": " : "", status.err_msg ? status.err_msg : "unknown error");
  return true;
}

}  // namespace

std::string PrefixOfLibrary(const std::string& library, const std::string& landmark) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path real = fs::canonical(library, ec);
  if (ec) return {};
  for (fs::path dir = real.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::is_regular_file(dir / landmark, ec)) return dir.string();
    if (dir == dir.root_path()) break;
  }
  return {};
}

bool StartInterpreter(const char* home) {
  const std::string library = LoadedLibpython();
  ShareInterpreterSymbols(library);

  // UTF-8 mode: the scripts' output and file names are UTF-8 whatever the
  // locale, matching the globals, which are decoded as UTF-8. The process
  // locale is left as the program set it.
  PyPreConfig preconfig;
  PyPreConfig_InitIsolatedConfig(&preconfig);
  preconfig.utf8_mode = 1;
  if (Failed(Py_PreInitialize(&preconfig))) return false;

  PyConfig config;
  PyConfig_InitIsolatedConfig(&config);
  // As a plain Py_Initialize: an interrupt becomes KeyboardInterrupt, so the
  // scripts' clean-up runs.
  config.install_signal_handlers = 1;
  // Without a home the interpreter derives its prefix from the first python3
  // on PATH, which may belong to another installation.
  const std::string prefix =
      home != nullptr ? home : PrefixOfLibrary(library, "lib/" + kVersionDir + "/os.py");
  PyStatus status = PyStatus_Ok();
  if (!prefix.empty()) {
    status = PyConfig_SetBytesString(&config, &config.home, prefix.c_str());
    const std::string executable = prefix + "/bin/" + kVersionDir;
    std::error_code ec;
    if (!PyStatus_Exception(status) && std::filesystem::is_regular_file(executable, ec)) {
      status = PyConfig_SetBytesString(&config, &config.executable, executable.c_str());
    }
  }
  if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  return !Failed(status);
}

SavedSignals::SavedSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
}

SavedSignals::~SavedSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
}

}  // namespace corvane
