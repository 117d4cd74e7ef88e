// The REST client: sends a `Request` through the transport the program sets and
// decodes the answer.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/error.hpp"
#include "common/io.hpp"
#include "common/json_fields.hpp"
#include "common/rest/error_response.hpp"
#include "common/rest/header.hpp"
#include "common/rest/http_client.hpp"
#include "common/rest/request.hpp"

namespace common::rest {

/// Where `Client::Do` puts an answer body.
class Target {
 public:
  /// A decoder of a JSON answer into the caller's value; its error is the
  /// decoding's (e.g. a member of the wrong type).
  using Decoder = std::function<common::Error(const nlohmann::ordered_json&)>;

  /// No target: the body is discarded.
  Target() = default;
  /// The body is copied into `sink` as it stands.
  static Target Bytes(Writer& sink);
  /// The body is decoded as JSON and handed to `decode`.
  static Target JSON(Decoder decode);
  /// The body is decoded as JSON into `doc`.
  static Target JSON(nlohmann::ordered_json& doc);
  /// The body is decoded as JSON into `record` through its field table.
  template <common::Record T>
  static Target JSON(T& record) {
    return JSON(
        [&record](const nlohmann::ordered_json& doc) { return common::Decode(doc, record); });
  }

  /// True when a body is wanted at all.
  bool Given() const { return sink_ != nullptr || decode_ != nullptr; }
  /// The byte sink, or null for a JSON target.
  Writer* Sink() const { return sink_; }
  /// The JSON decoder, or empty for a byte sink.
  const Decoder& Decode() const { return decode_; }

 private:
  Writer* sink_ = nullptr;
  Decoder decode_;
};

/// Sends requests and maps their answers. Holds no per-request state.
struct Client {
  /// The transport; when null the shared default transport is used.
  std::shared_ptr<common::rest::HTTPClient> HTTPClient;
  /// Headers added to every request that has no non-empty value of its own.
  Header DefaultHeader;
  /// How long one whole request may take, answer included; zero: no limit.
  std::chrono::milliseconds Deadline{0};
  /// The most bytes of an answer body taken; a longer one fails the
  /// request; zero: no limit.
  size_t AnswerLimit = 0;

  /// Sends `r`. Returns the answer (its body consumed and closed), absent
  /// when none arrived, and an error:
  /// - status 2xx: the body goes to `resp_target`; a JSON `resp_target` and an empty body
  ///   give ErrEmptyResponseBody, a body that is not JSON the decoder's error;
  /// - any other status: a non-empty body that decodes into `err_target` gives no
  ///   error (the failure is in `err_target` and the status); otherwise the error
  ///   carries an ErrorResponse with the status and the body. A byte sink as
  ///   `err_target` receives the body as it stands.
  /// Transport failures are returned unchanged.
  common::Result<std::optional<HTTPResponse>> Do(const Request& r, const Target& resp_target = {},
                                                 const Target& err_target = {}) const;
};

/// A client on the shared default transport with no default headers, traced
/// when a trace log is set (SetTraceLog).
Client NewClient();

}  // namespace common::rest
