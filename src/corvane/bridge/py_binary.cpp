#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/py_binary.hpp"

#include <Python.h>
#include <marshal.h>

#include <cstring>
#include <string>

#include "common/file_helpers.hpp"
#include "common/replace_file.hpp"
#include "corvane/bridge/python_errors.hpp"
#include "embedded/carried_code.hpp"
#include "embedded/carried_files.hpp"

namespace corvane {
namespace {

PyFile Row(const common::EmbeddedFile& file, const char* module_name) {
  return {file.c_str(), static_cast<int32_t>(file.Size), file.Name, module_name};
}

PyFile Row(const common::EmbeddedFile& file, const common::EmbeddedFile& code,
           const char* module_name) {
  return {file.c_str(), static_cast<int32_t>(file.Size), file.Name, module_name,
          code.c_str(), static_cast<int32_t>(code.Size)};
}

constexpr int32_t kMagicLength = 4;

// The code carried for `row` when it was compiled for this interpreter's
// bytecode; null (nothing pending) when there is none or it does not fit.
PyObject* CarriedCode(const PyFile& row) {
  if (row.Code == nullptr || row.CodeLength <= kMagicLength) return nullptr;
  const long magic = PyImport_GetMagicNumber();
  if (magic == -1) {
    PyErr_Clear();
    return nullptr;
  }
  // The magic number is kept as the four bytes of a little-endian word.
  unsigned char expected[kMagicLength];
  for (int i = 0; i < kMagicLength; ++i) {
    expected[i] = static_cast<unsigned char>((static_cast<unsigned long>(magic) >> (8 * i)) & 0xFF);
  }
  if (std::memcmp(row.Code, expected, kMagicLength) != 0) return nullptr;
  PyObject* code =
      PyMarshal_ReadObjectFromString(row.Code + kMagicLength, row.CodeLength - kMagicLength);
  if (code == nullptr || !PyCode_Check(code)) {
    Py_XDECREF(code);
    PyErr_Clear();
    return nullptr;
  }
  return code;
}

// The code of `row`: carried, else compiled from its text under `FileName`.
PyObject* CodeOf(const PyFile& row, const char* file_name) {
  if (PyObject* code = CarriedCode(row)) return code;
  return Py_CompileStringFlags(row.Content, file_name, Py_file_input, nullptr);
}

// Replaced as the configuration files are, so that a run reading the bundle
// while another run rewrites it never sees a truncated file. A file that
// already holds the bytes is left alone: a plug-in directory that may not be
// written still works with the right bundle in it.
int OpenFileWrite(const char* directory, const char* file_name, const char* content,
                  int32_t length) {
  const std::string path = std::string(directory) + "/" + file_name;
  const std::string bytes(content, length > 0 ? static_cast<size_t>(length) : 0);
  // A larger file differs anyway: it is not read.
  const auto existing = common::ReadRegularFile(path, bytes.size());
  if (!existing.Err && existing.Value == bytes) return 0;
  // Public data, readable by all as the bundle always was.
  if (const auto err = common::ReplaceFile(path, bytes, 0644)) {
    // No file could be made there (a missing or closed directory), or the
    // one there could not be replaced.
    if (err.Kind() == common::ErrorKind::kRefusedLink) {
      WriteBridgeMessage(err.Message() + "\n");
    } else if (err.Kind() != common::ErrorKind::kGeneric) {
      WriteBridgeMessage("Can not open file for writing: " + path + "\n");
    } else {
      WriteBridgeMessage(std::string("Fail to write file ") + file_name + " back.\n");
    }
    return kScriptsFailed;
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

const PyFile py_files_in_memory[11] = {
    // First: it keeps modules no command uses from loading with requests.
    Row(carried::lazy_modules_py(), compiled::lazy_modules_py(), "lazy_modules"),
    Row(carried::exception_py(), compiled::exception_py(), "exception"),
    Row(carried::http_trace_py(), compiled::http_trace_py(), "http_trace"),
    Row(carried::file_rules_py(), compiled::file_rules_py(), "file_rules"),
    Row(carried::trust_store_py(), compiled::trust_store_py(), "trust_store"),
    Row(carried::http_transport_py(), compiled::http_transport_py(), "http_transport"),
    Row(carried::session_rules_py(), compiled::session_rules_py(), "session_rules"),
    Row(carried::download_py(), compiled::download_py(), "download"),
    Row(carried::apiclient_py(), compiled::apiclient_py(), "apiclient"),
    Row(carried::cluster_py(), compiled::cluster_py(), "cluster"),
    Row(carried::service_py(), compiled::service_py(), "service"),
};
const PyFile py_files_write_back[1] = {Row(carried::cert_pem(), "")};
const PyFile py_files_entry_point[1] = {Row(carried::tarnix_py(), compiled::tarnix_py(), "")};

PyFileTables CarriedFiles() {
  return {py_files_in_memory, py_files_write_back, py_files_entry_point};
}

PyObject* ImportCarriedModules(std::span<const char* const> names) {
  PyObject* module = nullptr;
  for (const char* name : names) {
    Py_XDECREF(module);
    PyObject* key = PyUnicode_FromString(name);
    module = key ? PyImport_GetModule(key) : nullptr;
    Py_XDECREF(key);
    if (module != nullptr || PyErr_Occurred()) {
      if (module == nullptr) return nullptr;
      continue;
    }
    const PyFile* row = nullptr;
    for (const PyFile& r : py_files_in_memory) {
      if (std::strcmp(r.ModuleName, name) == 0) row = &r;
    }
    if (row == nullptr) {
      PyErr_Format(PyExc_ImportError, "no carried module %s", name);
      return nullptr;
    }
    PyObject* code = CodeOf(*row, row->FileName);
    module = code ? PyImport_ExecCodeModule(name, code) : nullptr;
    Py_XDECREF(code);
    if (module == nullptr) return nullptr;
  }
  return module;
}

int RunPyFiles(PyObject* main_dict, const char* plugin_dir, const PyFileTables& files) {
  if (plugin_dir == nullptr) {
    WriteBridgeMessage("Fatal error. Plugin install path should have value.\n");
    return kScriptsFailed;
  }
  for (const PyFile& row : files.WriteBack) {
    if (const int rc = OpenFileWrite(plugin_dir, row.FileName, row.Content, row.Length)) {
      return rc;
    }
  }
  // A failed compile or import leaves the interpreter's own error pending
  // unprinted: the user sees only the bridge's line.
  for (const PyFile& row : files.InMemory) {
    PyObject* code = CodeOf(row, row.FileName);
    if (code == nullptr) {
      WriteBridgeMessage(std::string("Something is wrong when compile ") + row.FileName + "\n");
      return kScriptsFailed;
    }
    PyObject* module = PyImport_ExecCodeModule(row.ModuleName, code);
    Py_DECREF(code);
    if (module == nullptr) {
      // An interrupt while the modules load is the user's, not a broken module.
      if (const int ending = TakeProcessEnding()) return ending;
      WriteBridgeMessage(std::string("Something is wrong when import module ") + row.ModuleName +
                         "\n");
      return kScriptsFailed;
    }
    const int stored = PyDict_SetItemString(main_dict, row.ModuleName, module);
    Py_DECREF(module);
    if (stored != 0) {
      WriteBridgeMessage(std::string("Something is wrong when import module ") + row.ModuleName +
                         "\n");
      return kScriptsFailed;
    }
  }
  if (files.EntryPoint.empty()) return kScriptsDone;

  // As PyRun_String would: a text that does not compile fails as it runs.
  PyObject* code = CodeOf(files.EntryPoint.front(), "<string>");
  PyObject* result = nullptr;
  if (code != nullptr) {
    result = PyEval_EvalCode(code, main_dict, main_dict);
    Py_DECREF(code);
  }
  if (result != nullptr) {
    Py_DECREF(result);
    return kScriptsDone;
  }
  PyObject* type = PyErr_Occurred();
  if (type == nullptr) return kScriptsDone;
  if (TypeNameIs(type, "CorvaneException")) {
    WriteBridgeMessage(TakePendingExceptionText() + "\n");
    return kScriptsFailed;
  }
  if (const int ending = TakeProcessEnding()) return ending;
  PrintPendingException(files);
  return kScriptsCrashed;
}

}  // namespace corvane
