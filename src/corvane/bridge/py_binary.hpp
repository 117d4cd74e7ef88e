// The files the program carries for the interpreter, and the running of them:
// the script modules in load order, the files written back, the main script.
#pragma once
#include <cstdint>
#include <span>

#include "corvane/bridge/bridge_call.hpp"
#include "corvane/bridge/py_file.hpp"

typedef struct _object PyObject;

namespace corvane {

/// The script modules, in load order.
extern const PyFile py_files_in_memory[11];
/// The files written into the plug-in directory on every run (cert.pem).
extern const PyFile py_files_write_back[1];
/// The main script.
extern const PyFile py_files_entry_point[1];

/// The three carried tables.
PyFileTables CarriedFiles();

/// Writes the write-back files into `plugin_dir`, loads the modules and runs
/// the main script in `main_dict`; returns kScriptsDone, kScriptsFailed or
/// kScriptsCrashed, or kEndProcess plus the status with which the process
/// must end (a SystemExit, an interrupt, output that cannot be written).
/// Needs a running interpreter.
int RunPyFiles(PyObject* main_dict, const char* plugin_dir, const PyFileTables& files);

/// The carried script modules `names`, each loaded in turn unless it is
/// already; a module may import only those before it. The last module (a new
/// reference), or null with the error pending. Needs a running interpreter.
PyObject* ImportCarriedModules(std::span<const char* const> names);

}  // namespace corvane
