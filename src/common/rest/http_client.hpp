#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"
#include "common/io.hpp"
#include "common/rest/header.hpp"

namespace common::rest {

/// The body of an outgoing request: none, bytes held in memory, or a stream
/// read while the request is sent.
using RequestBody = std::variant<std::monostate, std::string, std::shared_ptr<Reader>>;

/// A request as the transport sends it.
struct HTTPRequest {
  /// HTTP method; empty means GET.
  std::string Method;
  /// The full URL.
  std::string URL;
  /// The header fields sent, in canonical form.
  Header header;
  /// The request body.
  RequestBody Body;
  /// How long the whole exchange may take, answer body included; zero: no limit.
  std::chrono::milliseconds Deadline{0};
  /// The most answer-body bytes taken: a longer body fails when read past
  /// them; zero: no limit.
  size_t AnswerLimit = 0;
};

/// An answer as the transport received it.
struct HTTPResponse {
  /// The HTTP status code.
  int StatusCode = 0;
  /// The answer's header fields, in canonical form.
  Header header;
  /// The answer body; the receiver closes it. Empty once closed.
  std::unique_ptr<Reader> Body;
};

/// The transport that sends requests: libcurl in the program, whatever a
/// test likes elsewhere.
class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  /// Sends `req` and returns once the answer's header has arrived; the body is
  /// read from the response. A failure before any answer is an error.
  virtual common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) = 0;
};

/// The shared default transport. The libcurl module behind it is loaded on
/// the first request, so programs that never send one never load libcurl; a
/// module that cannot be loaded makes that request fail with the reason.
std::shared_ptr<HTTPClient> DefaultHTTPClient();

/// A transport of its own that loads the module at `path` on its first
/// request (empty: where the default transport looks).
std::shared_ptr<HTTPClient> NewModuleHTTPClient(std::string path);

/// The file name of the transport module, looked for beside the program
/// when the program carries no image of it.
inline constexpr const char kTransportModuleName[] = "corvane_curl.so";

/// Loads the transport from `path` instead of beside the program. For
/// programs that do not live beside the module, such as tests; takes effect
/// until the module has been loaded.
void SetTransportModulePath(std::string path);

/// Loads the transport from the module's bytes carried inside the program
/// (`image`, which must outlive the process), unpacking it into `spill_dir`
/// where it cannot be loaded from memory. A path set as above wins.
void SetTransportModuleImage(std::string_view image, std::string spill_dir);

/// The C entry of the transport module: its transport, owned by the module;
/// null when libcurl cannot be initialised.
using NewHTTPClientFunc = HTTPClient* (*)();
/// The name of that entry.
inline constexpr const char kNewHTTPClientSymbol[] = "CorvaneNewHTTPClient";

}  // namespace common::rest
