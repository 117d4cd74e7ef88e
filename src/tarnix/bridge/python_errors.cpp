#define PY_SSIZE_T_CLEAN
#include "tarnix/bridge/python_errors.hpp"

#include <Python.h>

#include <cstdio>

namespace tarnix {
namespace {

// The UTF-8 bytes of a str; the escape handler gives back bytes that came in
// undecodable (the globals are decoded with it), so a message quoting a raw
// argument shows that argument.
std::string Utf8Bytes(PyObject* text) {
  PyObject* bytes = PyUnicode_AsEncodedString(text, "utf-8", "surrogateescape");
  if (bytes == nullptr) {
    PyErr_Clear();
    bytes = PyUnicode_AsEncodedString(text, "utf-8", "backslashreplace");
  }
  if (bytes == nullptr) {
    PyErr_Clear();
    return {};
  }
  std::string out(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
  Py_DECREF(bytes);
  return out;
}

}  // namespace

void FlushPythonStreams() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  for (const char* name : {"stdout", "stderr"}) {
    PyObject* stream = PySys_GetObject(name);  // borrowed
    if (stream == nullptr || stream == Py_None) continue;
    PyObject* result = PyObject_CallMethod(stream, "flush", nullptr);
    if (result == nullptr) {
      PyErr_Clear();
    } else {
      Py_DECREF(result);
    }
  }
  PyErr_Restore(type, value, traceback);
}

void WriteBridgeMessage(const std::string& text) {
  FlushPythonStreams();
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string TakePendingExceptionText() {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  std::string text = "<exception str() failed>";
  if (PyObject* str = value != nullptr ? PyObject_Str(value) : nullptr) {
    text = Utf8Bytes(str);
    Py_DECREF(str);
  } else {
    PyErr_Clear();
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return text;
}

void PrintPendingException() {
  FlushPythonStreams();
  PyErr_Print();
}

}  // namespace tarnix
