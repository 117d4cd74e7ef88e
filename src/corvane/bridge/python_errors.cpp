#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/python_errors.hpp"

#include <Python.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/rest/secret_hider.hpp"

namespace corvane {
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
  // The scripts' messages quote what servers said.
  const std::string hidden = common::rest::HideRunSecrets(text);
  std::fwrite(hidden.data(), 1, hidden.size(), stderr);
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

namespace {

// The report of an unexpected error, as the interpreter's own but for where a
// frame's source line comes from. The interpreter's printer opens a frame's
// file name on the disk, relative to the current directory: a user's own
// service.py there would be shown as the line of the carried one. Here the
// carried sources give their lines, and any other frame (a frozen module,
// whose code has no source) shows its file and line alone.
constexpr char kReportCode[] = R"(
import linecache, sys, traceback

def report(error, sources):
    for name, text in sources:
        linecache.cache[name] = (len(text), None, text.splitlines(True), name)
    summary = traceback.TracebackException.from_exception(error, lookup_lines=False)
    parts = [summary]
    while parts:
        part = parts.pop()
        for frame in part.stack:
            # No modification time: linecache never checks it against a file.
            linecache.cache.setdefault(frame.filename, (0, None, [], frame.filename))
        parts += [p for p in (part.__cause__, part.__context__) if p is not None]
        parts += part.exceptions or []
    for text in summary.format():
        sys.stderr.write(text)
)";

// A list of (file name, text) of the carried sources; the main script is
// compiled as "<string>".
PyObject* SourceList(const PyFileTables& sources) {
  PyObject* list = PyList_New(0);
  const auto add = [list](const char* name, const PyFile& row) {
    if (list == nullptr || row.Content == nullptr) return;
    PyObject* item =
        Py_BuildValue("(sN)", name, PyUnicode_DecodeUTF8(row.Content, row.Length, "replace"));
    if (item == nullptr || PyList_Append(list, item) != 0) PyErr_Clear();
    Py_XDECREF(item);
  };
  for (const PyFile& row : sources.InMemory) add(row.FileName, row);
  if (!sources.EntryPoint.empty()) add("<string>", sources.EntryPoint.front());
  return list;
}

// Prints the report of `error`; false, with nothing pending, when it could not.
bool PrintReport(PyObject* error, const PyFileTables& sources) {
  PyObject* globals = PyDict_New();
  if (globals == nullptr) return false;
  bool printed = false;
  if (PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) == 0) {
    if (PyObject* ran = PyRun_String(kReportCode, Py_file_input, globals, globals)) {
      Py_DECREF(ran);
      PyObject* report = PyDict_GetItemString(globals, "report");  // borrowed
      PyObject* list = SourceList(sources);
      if (report != nullptr && list != nullptr) {
        if (PyObject* result = PyObject_CallFunctionObjArgs(report, error, list, nullptr)) {
          Py_DECREF(result);
          printed = true;
        }
      }
      Py_XDECREF(list);
    }
  }
  Py_DECREF(globals);
  if (!printed) PyErr_Clear();
  return printed;
}

}  // namespace

void PrintPendingException(const PyFileTables& sources) {
  FlushPythonStreams();
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  if (value != nullptr && PrintReport(value, sources)) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return;
  }
  // Whatever kept the report from being printed, the interpreter's own still
  // says what went wrong.
  PyErr_Restore(type, value, traceback);
  PyErr_Print();
}

namespace {

// The errno of a pending OSError that says output could not be written, else 0.
// Only writes to the standard streams reach the bridge with these: the
// scripts catch what their requests and the download file raise.
int PendingOutputErrno() {
  if (!PyErr_ExceptionMatches(PyExc_OSError)) return 0;
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  long number = 0;
  if (PyObject* attr = value != nullptr ? PyObject_GetAttrString(value, "errno") : nullptr) {
    if (PyLong_Check(attr)) number = PyLong_AsLong(attr);
    Py_DECREF(attr);
  }
  PyErr_Clear();
  PyErr_Restore(type, value, traceback);
  switch (number) {
    case EPIPE:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return static_cast<int>(number);
    default:
      return 0;
  }
}

// A broken pipe means the reader has gone: nothing to say, as a program
// killed by SIGPIPE says nothing. Anything else is worth a line.
int OutputFailed(int number) {
  // What is still buffered cannot be written either; without a place to go
  // the interpreter would complain about it once more while it shuts down.
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  if (number == EPIPE) return kEndProcess + kBrokenPipeStatus;
  const std::string text = std::string("Cannot write the output: ") + std::strerror(number) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  return kEndProcess + kOutputFailedStatus;
}

// The exit status a SystemExit asks for; its text, if it carries one, is printed.
int ExitStatusOf(PyObject* value) {
  PyObject* code = value != nullptr ? PyObject_GetAttrString(value, "code") : nullptr;
  if (code == nullptr) {
    PyErr_Clear();
    return 0;
  }
  int status = 0;
  if (code == Py_None) {
    status = 0;
  } else if (PyLong_Check(code)) {
    status = static_cast<int>(PyLong_AsLong(code));
    if (PyErr_Occurred()) {
      PyErr_Clear();
      status = 1;
    }
  } else {
    if (PyObject* str = PyObject_Str(code)) {
      WriteBridgeMessage(Utf8Bytes(str) + "\n");
      Py_DECREF(str);
    } else {
      PyErr_Clear();
    }
    status = 1;
  }
  Py_DECREF(code);
  return status;
}

}  // namespace

int FlushOutput() {
  PyObject* stream = PySys_GetObject("stdout");  // borrowed
  if (stream == nullptr || stream == Py_None) return 0;
  PyObject* result = PyObject_CallMethod(stream, "flush", nullptr);
  if (result != nullptr) {
    Py_DECREF(result);
    return 0;
  }
  const int number = PendingOutputErrno();
  PyErr_Clear();
  return number != 0 ? OutputFailed(number) : 0;
}

int TakeProcessEnding() {
  if (PyErr_Occurred() == nullptr) return 0;
  if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    const int status = ExitStatusOf(value);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // What the scripts printed before they asked to stop must reach the user;
    // if it cannot, the stop is no success.
    const int flushed = FlushOutput();
    return flushed != 0 && status == 0 ? flushed : kEndProcess + (status & 0xff);
  }
  if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
    PyErr_Clear();
    FlushPythonStreams();
    WriteBridgeMessage("Interrupted.\n");
    return kEndProcess + kInterruptedStatus;
  }
  if (const int number = PendingOutputErrno()) {
    PyErr_Clear();
    return OutputFailed(number);
  }
  return 0;
}

}  // namespace corvane
