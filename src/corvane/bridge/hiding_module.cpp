/*
 * Offers the program's credential hiding to the scripts as a built-in Python module. The functions
 * that hide or add secrets go through RunSecrets(), so a secret a script adds counts for its later
 * calls too. Text arrives as a str, becomes UTF-8 bytes for the C++ code, and goes back through
 * the error handler that the way in needed. A null result tells the interpreter that an exception
 * is pending.
 */
#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/hiding_module.hpp"

#include <Python.h>

#include <string>
#include <string_view>

#include "common/rest/secret_hider.hpp"

namespace corvane {
namespace {

using common::rest::RunSecrets;

// A str as the program's text: UTF-8, with the bytes an argument carried
// undecoded given back as they came; `handler` says how, for the way back.
bool TextOf(PyObject* object, std::string& text, const char*& handler) {
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "a str is needed, not %.100s", Py_TYPE(object)->tp_name);
    return false;
  }
  handler = "surrogateescape";
  PyObject* bytes = PyUnicode_AsEncodedString(object, "utf-8", handler);
  if (bytes == nullptr) {
    // A lone surrogate of a JSON answer: kept as it is.
    PyErr_Clear();
    handler = "surrogatepass";
    bytes = PyUnicode_AsEncodedString(object, "utf-8", handler);
    if (bytes == nullptr) return false;
  }
  // Taken by size, so a NUL inside the text does not cut it short.
  text.assign(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
  Py_DECREF(bytes);
  return true;
}

PyObject* StrOf(const std::string& text, const char* handler) {
  const auto size = static_cast<Py_ssize_t>(text.size());
  PyObject* str = PyUnicode_DecodeUTF8(text.data(), size, handler);
  if (str == nullptr) {
    // A replacement cut through an encoded surrogate.
    PyErr_Clear();
    // Bytes that do not decode, such as ED A0 without its third byte, each become a lone
    // surrogate, so the caller still gets a str.
    str = PyUnicode_DecodeUTF8(text.data(), size, "surrogateescape");
  }
  return str;
}

// f(text) for a function of one str that gives a str.
template <typename F>
PyObject* Hide(PyObject* arg, F f) {
  std::string text;
  const char* handler = nullptr;
  if (!TextOf(arg, text, handler)) return nullptr;
  return StrOf(f(text), handler);
}

PyObject* AddSecret(PyObject*, PyObject* arg) {
  std::string text;
  const char* handler = nullptr;
  if (!TextOf(arg, text, handler)) return nullptr;
  RunSecrets()->AddSecret(text);
  Py_RETURN_NONE;
}

PyObject* HideText(PyObject*, PyObject* arg) {
  return Hide(arg, [](const std::string& text) { return RunSecrets()->HideSecrets(text); });
}

PyObject* HideURL(PyObject*, PyObject* arg) {
  return Hide(arg, [](const std::string& url) { return RunSecrets()->HideURL(url); });
}

PyObject* HideBody(PyObject*, PyObject* arg) {
  return Hide(arg, [](const std::string& body) { return RunSecrets()->HideText(body); });
}

// METH_FASTCALL passes the arguments as a plain array and leaves checking their count to the
// function.
PyObject* HideField(PyObject*, PyObject* const* args, Py_ssize_t count) {
  if (count != 2) {
    PyErr_SetString(PyExc_TypeError, "hide_field takes a name and a value");
    return nullptr;
  }
  std::string name;
  const char* name_handler = nullptr;
  if (!TextOf(args[0], name, name_handler)) return nullptr;
  // The result goes back with the handler of the value; the one found for the name is not needed
  // again.
  return Hide(args[1], [&name](const std::string& value) {
    return RunSecrets()->HideHeaderValue(name, value);
  });
}

PyObject* IsCredentialName(PyObject*, PyObject* arg) {
  std::string name;
  const char* handler = nullptr;
  if (!TextOf(arg, name, handler)) return nullptr;
  return PyBool_FromLong(common::rest::IsCredentialName(name));
}

// HideField has a third parameter, so its pointer is cast by way of void (*)() to fit the table;
// METH_FASTCALL makes the interpreter call it with its real signature. The null row ends the
// table.
PyMethodDef methods[] = {
    {"add_secret", AddSecret, METH_O,
     "add_secret(text): hide text, in any form, wherever it appears from now on (8 characters "
     "or more)."},
    {"hide", HideText, METH_O,
     "hide(text): text with every known secret and URL user "
     "information hidden."},
    {"hide_url", HideURL, METH_O,
     "hide_url(url): url without its user information and "
     "credential query values; what they hold becomes a secret."},
    {"hide_field", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(HideField)),
     METH_FASTCALL, "hide_field(name, value): a header field's value as shown."},
    {"hide_text", HideBody, METH_O,
     "hide_text(body): a body that is no JSON object or array, "
     "its form fields hidden, or hidden whole when it may hold credentials nothing can find."},
    {"is_credential_name", IsCredentialName, METH_O,
     "is_credential_name(name): whether a JSON member or form field of that name is a "
     "credential."},
    {nullptr, nullptr, 0, nullptr},
};

// The -1 says that the module keeps its state in globals and so does not support sub-interpreters.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_hiding",
    "The program's hiding of credentials, with the secrets known to the run.",
    -1,
    methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Runs when a script first imports the module; if HIDDEN cannot be added, the half-made module is
// released and the import fails.
PyObject* InitHiding() {
  PyObject* module = PyModule_Create(&module_def);
  if (module != nullptr &&
      PyModule_AddStringConstant(module, "HIDDEN", common::rest::kPrivateDataHidden) != 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}

}  // namespace

// False when the interpreter's table of built-in modules could not be extended.
bool AddHidingModule() { return PyImport_AppendInittab("_hiding", &InitHiding) == 0; }

}  // namespace corvane
