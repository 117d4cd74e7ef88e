// A transport that writes every request and answer to the trace before passing
// them on.
#pragma once
#include <memory>

#include "common/rest/http_client.hpp"
#include "common/rest/trace_log.hpp"

namespace common::rest {

/// A transport that writes every request and its answer to a trace log
/// before handing the answer on: method, URL, header fields and body, then
/// the status line, header fields and body, credentials hidden. A body that
/// is not text is not shown, only its size.
class TracingHTTPClient : public HTTPClient {
 public:
  /// Sends through `inner` and traces into `log`.
  TracingHTTPClient(std::shared_ptr<HTTPClient> inner, std::shared_ptr<TraceLog> log)
      : inner_(std::move(inner)), log_(std::move(log)) {}

  common::Result<std::unique_ptr<HTTPResponse>> Send(const HTTPRequest& req) override;

 private:
  std::shared_ptr<HTTPClient> inner_;
  std::shared_ptr<TraceLog> log_;
};

/// `transport`, traced into the log of SetTraceLog when one is set.
std::shared_ptr<HTTPClient> TracedWhenAsked(std::shared_ptr<HTTPClient> transport);

}  // namespace common::rest
