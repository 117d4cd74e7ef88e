/*
 * Brings the carried Python files into a running interpreter and executes the entry script.
 * run_py_files writes the write-back rows to disk, then compiles and imports the in-memory modules
 * in table order, binding each in main_dict, and last runs the entry point in that same
 * dictionary. It returns 0 on success, 2 for a failure told in one bridge message, 3 for an
 * exception printed in full, or the nonzero code from TakeProcessEnding. The interpreter must be
 * initialised and the calling thread must hold the GIL.
 */
#define PY_SSIZE_T_CLEAN
#include "tarnix/bridge/py_binary.hpp"

#include <Python.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "embedded/tarnix_bridge_files.hpp"
#include "tarnix/bridge/python_errors.hpp"

namespace tarnix {
namespace {

PyFile Row(const embed::EmbeddedFile& file, const char* module_name) {
  return {file.c_str(), static_cast<int32_t>(file.size), file.name, module_name};
}

// Written beside the target and renamed over it, so that a run reading the
// bundle while another run rewrites it never sees a truncated file.
int open_file_write(const char* directory, const char* file_name, const char* content,
                    int32_t length) {
  const std::string path = std::string(directory) + "/" + file_name;
  // The process id keeps two runs from sharing a temporary file, and staying in the target's
  // directory keeps the rename within one directory: process 1234 writes "x.tmp1234" for "x".
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) {
    WriteBridgeMessage("Can not open file for writing: " + path + "\n");
    return 2;
  }
  // A negative length counts as zero and produces an empty file.
  const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  const bool written = std::fwrite(content, 1, size, file) == size;
  // The bytes may still sit in the stream's buffer: only a good close
  // means they reached the file.
  const bool closed = std::fclose(file) == 0;
  // The rename is reached only after a good write and close, so until then a failure leaves the
  // previous target as it was.
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    WriteBridgeMessage(std::string("Fail to write file ") + file_name + " back.\n");
    return 2;
  }
  return 0;
}

// Compares the bare class name without its module; a subclass under another name does not match.
bool TypeNameIs(PyObject* type, const char* name) {
  PyObject* type_name = PyType_GetName(reinterpret_cast<PyTypeObject*>(type));
  if (type_name == nullptr) {
    PyErr_Clear();
    return false;
  }
  // Points into type_name, so the comparison has to finish before the reference is dropped.
  const char* text = PyUnicode_AsUTF8(type_name);
  const bool same = text != nullptr && std::string(text) == name;
  if (text == nullptr) PyErr_Clear();
  Py_DECREF(type_name);
  return same;
}

}  // namespace

// Row order is import order: a module that needs another carried one while loading finds it
// registered only if that row comes earlier.
const PyFile py_files_in_memory[5] = {
    Row(carried::exception_py(), "exception"),
    Row(carried::apiclient_py(), "apiclient"),
    Row(carried::cluster_py(), "cluster"),
    Row(carried::corvane_resource_py(), "corvane_resource"),
    Row(carried::service_py(), "service"),
};
const PyFile py_files_write_back[1] = {Row(carried::cert_pem(), "")};
const PyFile py_files_entey_point[1] = {Row(carried::tarnix_py(), "")};
const int32_t cert_pem_len = static_cast<int32_t>(carried::cert_pem().size);

PyFileTables CarriedFiles() {
  return {py_files_in_memory, py_files_write_back, py_files_entey_point};
}

int run_py_files(PyObject* main_dict, const char* plugin_dir, const PyFileTables& files) {
  if (plugin_dir == nullptr) {
    WriteBridgeMessage("Fatal error. Plugin install path should have value.\n");
    return 2;
  }
  for (const PyFile& row : files.write_back) {
    if (const int rc = open_file_write(plugin_dir, row.file_name, row.content, row.length)) {
      return rc;
    }
  }
  // A failed compile or import leaves the interpreter's own error pending
  // unprinted: the user sees only the bridge's line.
  for (const PyFile& row : files.in_memory) {
    PyObject* code = Py_CompileStringFlags(row.content, row.file_name, Py_file_input, nullptr);
    if (code == nullptr) {
      WriteBridgeMessage(std::string("Something is wrong when compile ") + row.file_name + "\n");
      return 2;
    }
    // Executes the code and registers the module in sys.modules under module_name, where later
    // rows and the entry script can import it.
    PyObject* module = PyImport_ExecCodeModule(row.module_name, code);
    Py_DECREF(code);
    if (module == nullptr) {
      // An interrupt while the modules load is the user's, not a broken module.
      if (const int ending = TakeProcessEnding()) return ending;
      WriteBridgeMessage(std::string("Something is wrong when import module ") + row.module_name +
                         "\n");
      return 2;
    }
    // The dictionary takes its own reference, so the one held here is released whether or not the
    // call succeeds.
    const int stored = PyDict_SetItemString(main_dict, row.module_name, module);
    Py_DECREF(module);
    if (stored != 0) {
      WriteBridgeMessage(std::string("Something is wrong when import module ") + row.module_name +
                         "\n");
      return 2;
    }
  }
  if (files.entry_point.empty()) return 0;

  // One dictionary serves as globals and locals, so functions in the script see its top-level
  // names and the modules bound above.
  PyObject* result = PyRun_StringFlags(files.entry_point.front().content, Py_file_input, main_dict,
                                       main_dict, nullptr);
  if (result != nullptr) {
    Py_DECREF(result);
    return 0;
  }
  // A borrowed reference; the exception stays pending for the steps below, which take or print it.
  PyObject* type = PyErr_Occurred();
  if (type == nullptr) return 0;
  if (TypeNameIs(type, "CorvaneException")) {
    WriteBridgeMessage(TakePendingExceptionText() + "\n");
    return 2;
  }
  // Must come before the print, which clears the exception and on a SystemExit ends the process
  // itself.
  if (const int ending = TakeProcessEnding()) return ending;
  PrintPendingException();
  return 3;
}

}  // namespace tarnix
