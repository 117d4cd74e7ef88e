// The transport under the REST client: the request and answer it moves, and the
// interface that moves them.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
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
  rest::Header Header;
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
  rest::Header Header;
  /// The answer body; the receiver closes it. Empty once closed.
  std::unique_ptr<Reader> Body;
};

/// The transport that sends requests: the carried interpreter in the program,
/// whatever a test likes elsewhere.
class HTTPClient {
 public:
  virtual ~HTTPClient() = default;
  /// Sends `req` and returns once the answer's header has arrived; the body is
  /// read from the response. A failure before any answer is an error.
  virtual common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) = 0;
};

/// The shared default transport: the one set below; without one, every
/// request fails with the reason.
std::shared_ptr<HTTPClient> DefaultHTTPClient();

/// Makes `client` the default transport. The program sets it as it starts;
/// the subsystems that send requests never name it.
void SetDefaultHTTPClient(std::shared_ptr<HTTPClient> client);

}  // namespace common::rest
