#define PY_SSIZE_T_CLEAN
#include "corvane/bridge/python_http_client.hpp"

#include <Python.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "common/format.hpp"
#include "corvane/bridge/py_binary.hpp"
#include "corvane/bridge/python_interpreter.hpp"

namespace corvane {
namespace {

using common::rest::HTTPRequest;
using common::rest::HTTPResponse;

// The script module that speaks HTTP, and the modules it imports, in order.
constexpr const char* kTransportModules[] = {"file_rules", "trust_store", "http_transport"};
constexpr char kReaderCapsule[] = "corvane.request_body";
// The most bytes of a streamed request body handed over at a time.
constexpr size_t kBodyPiece = 64 << 10;

// One call into the interpreter: started if need be, held by this thread, and
// the program's signal dispositions back afterwards. A peer that closes the
// connection must fail the write, not end the process.
class TransportCall {
 public:
  TransportCall() : pipe_ignored_(std::signal(SIGPIPE, SIG_IGN)), ready_(StartInterpreter()) {
    if (ready_) lock_.emplace();
  }
  bool Ready() const { return ready_; }

 private:
  // Declared first: restored last, after the lock is released.
  SavedSignals signals_;
  void (*pipe_ignored_)(int);
  bool ready_;
  std::optional<InterpreterLock> lock_;
};

std::string TitleCase(std::string method) {
  for (size_t i = 0; i < method.size(); ++i) {
    char& c = method[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return method;
}

// The failure as the caller sees it: method, URL and reason.
common::Error Failure(const std::string& method, const std::string& url, const std::string& words) {
  return common::Error(common::Sprintf("%s %q: %s", {TitleCase(method), url, words}));
}

std::string Utf8(PyObject* text) {
  Py_ssize_t size = 0;
  const char* bytes = text ? PyUnicode_AsUTF8AndSize(text, &size) : nullptr;
  if (bytes == nullptr) {
    PyErr_Clear();
    return {};
  }
  return std::string(bytes, static_cast<size_t>(size));
}

// The pending exception's words, which it takes: the transport's own words for
// a failed exchange, the kind and words of anything else.
std::string TakeErrorWords() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  PyObject* text = value ? PyObject_Str(value) : nullptr;
  std::string words = Utf8(text);
  Py_XDECREF(text);
  PyErr_Clear();
  if (words.empty() && type != nullptr) {
    words = reinterpret_cast<PyTypeObject*>(type)->tp_name;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return words.empty() ? "the transport failed" : words;
}

PyObject* Bytes(const std::string& bytes) {
  return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
}

PyObject* Text(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
}

// The next piece of a streamed request body, for the interpreter; b"" at its end.
PyObject* ReadBodyPiece(PyObject* self, PyObject*) {
  auto* reader = static_cast<common::Reader*>(PyCapsule_GetPointer(self, kReaderCapsule));
  if (reader == nullptr) return nullptr;
  std::string piece(kBodyPiece, '\0');
  const auto got = reader->Read(piece.data(), piece.size());
  if (got.Err) {
    PyErr_SetString(PyExc_OSError, got.Err.Message().c_str());
    return nullptr;
  }
  piece.resize(got.Value);
  return Bytes(piece);
}

PyMethodDef read_body_piece = {"read_body_piece", ReadBodyPiece, METH_NOARGS, nullptr};

// The request body as the transport takes it: None, bytes, or a function that
// gives the next piece. The reader outlives the call that sends it.
PyObject* BodyObject(const common::rest::RequestBody& body) {
  if (const auto* bytes = std::get_if<std::string>(&body)) return Bytes(*bytes);
  if (const auto* stream = std::get_if<std::shared_ptr<common::Reader>>(&body); stream && *stream) {
    PyObject* capsule = PyCapsule_New(stream->get(), kReaderCapsule, nullptr);
    if (capsule == nullptr) return nullptr;
    PyObject* function = PyCFunction_New(&read_body_piece, capsule);
    Py_DECREF(capsule);
    return function;
  }
  Py_RETURN_NONE;
}

// Hands the transport the variables it reads, as the process has them now.
bool UseEnvironment(PyObject* transport) {
  PyObject* names = PyObject_GetAttrString(transport, "ENVIRONMENT");
  PyObject* items = names ? PySequence_Fast(names, "ENVIRONMENT") : nullptr;
  Py_XDECREF(names);
  PyObject* values = items ? PyDict_New() : nullptr;
  bool ok = values != nullptr;
  for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(items); ++i) {
    PyObject* name = PySequence_Fast_GET_ITEM(items, i);
    const char* text = PyUnicode_AsUTF8(name);
    const char* value = text ? std::getenv(text) : nullptr;
    PyObject* value_object = value ? Text(value) : Py_NewRef(Py_None);
    ok = text != nullptr && value_object != nullptr &&
         PyDict_SetItem(values, name, value_object) == 0;
    Py_XDECREF(value_object);
  }
  PyObject* result = ok ? PyObject_CallMethod(transport, "use_environment", "O", values) : nullptr;
  Py_XDECREF(result);
  Py_XDECREF(values);
  Py_XDECREF(items);
  return result != nullptr;
}

// The header fields as (name, value) pairs; the values as the bytes they are.
PyObject* FieldsObject(const common::rest::Header& header) {
  PyObject* fields = PyList_New(0);
  for (const auto& [name, values] : header) {
    for (const auto& value : values) {
      PyObject* pair =
          fields ? Py_BuildValue("(s#y#)", name.data(), static_cast<Py_ssize_t>(name.size()),
                                 value.data(), static_cast<Py_ssize_t>(value.size()))
                 : nullptr;
      if (pair == nullptr || PyList_Append(fields, pair) != 0) {
        Py_XDECREF(pair);
        Py_XDECREF(fields);
        return nullptr;
      }
      Py_DECREF(pair);
    }
  }
  return fields;
}

std::string Trimmed(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return std::string(value);
}

// The answer's fields, as http.client decoded them (Latin-1: every byte as it came).
bool ReadFields(PyObject* answer, common::rest::Header& header) {
  PyObject* fields = PyObject_GetAttrString(answer, "fields");
  PyObject* items = fields ? PySequence_Fast(fields, "fields") : nullptr;
  Py_XDECREF(fields);
  if (items == nullptr) return false;
  bool ok = true;
  for (Py_ssize_t i = 0; ok && i < PySequence_Fast_GET_SIZE(items); ++i) {
    PyObject *name = nullptr, *value = nullptr;
    ok = PyArg_ParseTuple(PySequence_Fast_GET_ITEM(items, i), "UU", &name, &value) != 0;
    PyObject* name_bytes = ok ? PyUnicode_AsLatin1String(name) : nullptr;
    PyObject* value_bytes = name_bytes ? PyUnicode_AsLatin1String(value) : nullptr;
    ok = value_bytes != nullptr;
    if (ok) {
      header.Add(PyBytes_AS_STRING(name_bytes),
                 Trimmed({PyBytes_AS_STRING(value_bytes),
                          static_cast<size_t>(PyBytes_GET_SIZE(value_bytes))}));
    }
    Py_XDECREF(name_bytes);
    Py_XDECREF(value_bytes);
  }
  Py_DECREF(items);
  return ok;
}

// The body of an answer, read through the interpreter piece by piece.
class AnswerBody : public common::Reader {
 public:
  AnswerBody(PyObject* answer, std::string method, std::string url)
      : answer_(answer),
        generation_(InterpreterGeneration()),
        method_(std::move(method)),
        url_(std::move(url)) {}
  ~AnswerBody() override { Close(); }

  common::Result<size_t> Read(char* buf, size_t n) override {
    if (answer_ == nullptr) return {0, common::Error("read on closed response body")};
    if (n == 0) return {0, {}};
    if (generation_ != InterpreterGeneration() || !Py_IsInitialized()) {
      return {0, Failure(method_, url_, "the interpreter has ended")};
    }
    const TransportCall call;
    PyObject* piece = PyObject_CallMethod(answer_, "read", "n", static_cast<Py_ssize_t>(n));
    if (piece == nullptr || !PyBytes_Check(piece)) {
      Py_XDECREF(piece);
      return {0, Failure(method_, url_, TakeErrorWords())};
    }
    const size_t size = std::min(n, static_cast<size_t>(PyBytes_GET_SIZE(piece)));
    std::memcpy(buf, PyBytes_AS_STRING(piece), size);
    Py_DECREF(piece);
    return {size, {}};
  }

  common::Error Close() override {
    if (answer_ == nullptr) return {};
    PyObject* answer = std::exchange(answer_, nullptr);
    // An answer of an interpreter that has ended went with it.
    if (generation_ != InterpreterGeneration() || !Py_IsInitialized()) return {};
    const TransportCall call;
    PyObject* result = PyObject_CallMethod(answer, "close", nullptr);
    if (result == nullptr) PyErr_Clear();
    Py_XDECREF(result);
    Py_DECREF(answer);
    return {};
  }

 private:
  PyObject* answer_;
  unsigned generation_;
  std::string method_;
  std::string url_;
};

class PythonHTTPClient : public common::rest::HTTPClient {
 public:
  common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) override {
    const std::string method = req.Method.empty() ? "GET" : req.Method;
    if (auto err = common::rest::CheckHeaderFields(req.Header)) return {nullptr, err};
    const TransportCall call;
    if (!call.Ready()) return {nullptr, Failure(method, req.URL, "cannot start the interpreter")};
    PyObject* transport = ImportCarriedModules(kTransportModules);
    if (transport == nullptr) return {nullptr, Failure(method, req.URL, TakeErrorWords())};
    PyObject* answer = UseEnvironment(transport) ? Call(transport, method, req) : nullptr;
    Py_DECREF(transport);
    if (answer == nullptr) return {nullptr, Failure(method, req.URL, TakeErrorWords())};

    auto resp = std::make_unique<HTTPResponse>();
    PyObject* status = PyObject_GetAttrString(answer, "status");
    resp->StatusCode = status ? static_cast<int>(PyLong_AsLong(status)) : -1;
    Py_XDECREF(status);
    if (PyErr_Occurred() || !ReadFields(answer, resp->Header)) {
      const std::string words = TakeErrorWords();
      AnswerBody(answer, method, req.URL).Close();
      return {nullptr, Failure(method, req.URL, words)};
    }
    resp->Body = std::make_unique<AnswerBody>(answer, method, req.URL);
    return {std::move(resp), {}};
  }

 private:
  // http_transport.send(...) for `req`; the answer, or null with the error pending.
  static PyObject* Call(PyObject* transport, const std::string& method, const HTTPRequest& req) {
    PyObject* fields = FieldsObject(req.Header);
    PyObject* body = fields ? BodyObject(req.Body) : nullptr;
    PyObject* method_text = body ? Text(method) : nullptr;
    PyObject* url = method_text ? Text(req.URL) : nullptr;
    PyObject* answer = nullptr;
    if (url != nullptr) {
      const double deadline = static_cast<double>(req.Deadline.count()) / 1000.0;
      answer = PyObject_CallMethod(transport, "send", "OOOOdn", method_text, url, fields, body,
                                   deadline, static_cast<Py_ssize_t>(req.AnswerLimit));
    }
    Py_XDECREF(url);
    Py_XDECREF(method_text);
    Py_XDECREF(body);
    Py_XDECREF(fields);
    return answer;
  }
};

}  // namespace

std::shared_ptr<common::rest::HTTPClient> NewPythonHTTPClient() {
  return std::make_shared<PythonHTTPClient>();
}

}  // namespace corvane
