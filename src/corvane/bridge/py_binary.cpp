#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/py_binary.hpp"

#include <Python.h>

#include <string>

#include "common/replace_file.hpp"
#include "corvane/bridge/python_errors.hpp"
#include "embedded/carried_files.hpp"

namespace corvane {
namespace {

PyFile Row(const common::EmbeddedFile& file, const char* module_name) {
  return {file.c_str(), static_cast<int32_t>(file.size), file.name, module_name};
}

// Replaced as the configuration files are, so that a run reading the bundle
// while another run rewrites it never sees a truncated file. A file that
// already holds the bytes is left alone: a plug-in directory that may not be
// written still works with the right bundle in it.
int OpenFileWrite(const char* directory, const char* file_name, const char* content,
                  int32_t length) {
  const std::string path = std::string(directory) + "/" + file_name;
  const std::string bytes(content, length > 0 ? static_cast<size_t>(length) : 0);
  const auto existing = common::ReadRegularFile(path);
  if (!existing.err && existing.value == bytes) return 0;
  // Public data, readable by all as the bundle always was.
  if (const auto err = common::ReplaceFile(path, bytes, 0644)) {
    // No file could be made there (a missing or closed directory), or the
    // one there could not be replaced.
    if (err.Kind() != common::ErrorKind::kGeneric) {
      WriteBridgeMessage("Can not open file for writing: " + path + "\n");
    } else {
      WriteBridgeMessage(std::string("Fail to write file ") + file_name + " back.\n");
    }
    return 2;
  }
  return 0;
}

bool TypeNameIs(PyObject* type, const char* name) {
  PyObject* type_name = PyType_GetName(reinterpret_cast<PyTypeObject*>(type));
  if (type_name == nullptr) {
    PyErr_Clear();
    return false;
  }
  const char* text = PyUnicode_AsUTF8(type_name);
  const bool same = text != nullptr && std::string(text) == name;
  if (text == nullptr) PyErr_Clear();
  Py_DECREF(type_name);
  return same;
}

}  // namespace

const PyFile py_files_in_memory[6] = {
    Row(carried::exception_py(), "exception"),
    Row(carried::http_trace_py(), "http_trace"),
    Row(carried::apiclient_py(), "apiclient"),
    Row(carried::cluster_py(), "cluster"),
    Row(carried::corvane_resource_py(), "corvane_resource"),
    Row(carried::service_py(), "service"),
};
const PyFile py_files_write_back[1] = {Row(carried::cert_pem(), "")};
const PyFile py_files_entry_point[1] = {Row(carried::tarnix_py(), "")};

PyFileTables CarriedFiles() {
  return {py_files_in_memory, py_files_write_back, py_files_entry_point};
}

int RunPyFiles(PyObject* main_dict, const char* plugin_dir, const PyFileTables& files) {
  if (plugin_dir == nullptr) {
    WriteBridgeMessage("Fatal error. Plugin install path should have value.\n");
    return 2;
  }
  for (const PyFile& row : files.write_back) {
    if (const int rc = OpenFileWrite(plugin_dir, row.file_name, row.content, row.length)) {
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
    PyObject* module = PyImport_ExecCodeModule(row.module_name, code);
    Py_DECREF(code);
    if (module == nullptr) {
      // An interrupt while the modules load is the user's, not a broken module.
      if (const int ending = TakeProcessEnding()) return ending;
      WriteBridgeMessage(std::string("Something is wrong when import module ") + row.module_name +
                         "\n");
      return 2;
    }
    const int stored = PyDict_SetItemString(main_dict, row.module_name, module);
    Py_DECREF(module);
    if (stored != 0) {
      WriteBridgeMessage(std::string("Something is wrong when import module ") + row.module_name +
                         "\n");
      return 2;
    }
  }
  if (files.entry_point.empty()) return 0;

  PyObject* result = PyRun_StringFlags(files.entry_point.front().content, Py_file_input, main_dict,
                                       main_dict, nullptr);
  if (result != nullptr) {
    Py_DECREF(result);
    return 0;
  }
  PyObject* type = PyErr_Occurred();
  if (type == nullptr) return 0;
  if (TypeNameIs(type, "CorvaneException")) {
    WriteBridgeMessage(TakePendingExceptionText() + "\n");
    return 2;
  }
  if (const int ending = TakeProcessEnding()) return ending;
  PrintPendingException();
  return 3;
}

}  // namespace corvane
