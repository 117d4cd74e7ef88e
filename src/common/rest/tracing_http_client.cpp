#include "common/rest/tracing_http_client.hpp"

#include <chrono>
#include <ctime>
#include <string>

namespace common::rest {
namespace {

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

// Text bodies are shown; anything else (a file) only by its size.
bool IsText(const std::string& content_type) {
  if (content_type.empty()) return true;
  for (const char* kind : {"json", "text/", "x-www-form-urlencoded", "xml"}) {
    if (content_type.find(kind) != std::string::npos) return true;
  }
  return false;
}

// The names are searched with the whole entry when it is written.
void AppendHeaders(std::string& entry, TraceLog& log, const Header& header) {
  for (const auto& [name, values] : header) {
    for (const std::string& value : values) {
      entry += name + ": " + log.HideHeaderValue(name, value) + "\n";
    }
  }
}

// Hands on a body that could not be read whole with the error it gave.
class FailedReader : public Reader {
 public:
  explicit FailedReader(common::Error err) : err_(std::move(err)) {}
  common::Result<size_t> Read(char*, size_t) override { return {0, err_}; }

 private:
  common::Error err_;
};

}  // namespace

common::Result<std::unique_ptr<HTTPResponse>> TracingHTTPClient::Send(const HTTPRequest& req) {
  // The header fields first: what their credentials carry is then hidden
  // in the URL and the body too.
  std::string headers;
  AppendHeaders(headers, *log_, req.Header);
  std::string entry = "\nREQUEST: [" + Now() + "]\n";
  entry +=
      (req.Method.empty() ? std::string("GET") : req.Method) + " " + log_->HideURL(req.URL) + "\n";
  entry += headers + "\n";
  if (const auto* bytes = std::get_if<std::string>(&req.Body)) {
    entry += log_->HideBody(*bytes) + "\n";
  } else if (std::holds_alternative<std::shared_ptr<Reader>>(req.Body)) {
    entry += "[streamed body not shown]\n";
  }
  log_->Write(entry);

  const auto started = std::chrono::steady_clock::now();
  auto sent = inner_->Send(req);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  entry = "\nRESPONSE: [" + Now() + "] Elapsed: " + std::to_string(elapsed) + "ms\n";
  if (sent.Err || !sent.Value) {
    entry += "No answer: " + log_->HideSecrets(sent.Err ? sent.Err.Message() : "none") + "\n";
    log_->Write(entry);
    return sent;
  }
  HTTPResponse& resp = *sent.Value;
  const std::string reason = ReasonPhrase(resp.StatusCode);
  entry += "HTTP " + std::to_string(resp.StatusCode) + (reason.empty() ? "" : " " + reason) + "\n";
  AppendHeaders(entry, *log_, resp.Header);
  entry += "\n";
  if (resp.Body && IsText(resp.Header.Get("Content-Type"))) {
    auto body = ReadAll(*resp.Body);
    resp.Body->Close();
    if (body.Err) {
      entry += "[the body could not be read: " + log_->HideSecrets(body.Err.Message()) + "]\n";
      resp.Body = std::make_unique<FailedReader>(body.Err);
    } else {
      entry += log_->HideBody(body.Value) + "\n";
      resp.Body = std::make_unique<StringReader>(std::move(body.Value));
    }
  } else if (resp.Body) {
    const std::string length = resp.Header.Get("Content-Length");
    entry += "[file data of " + (length.empty() ? std::string("unknown size") : length + " bytes") +
             " not shown]\n";
  }
  log_->Write(entry);
  return sent;
}

std::shared_ptr<HTTPClient> TracedWhenAsked(std::shared_ptr<HTTPClient> transport) {
  std::shared_ptr<TraceLog> log = CurrentTraceLog();
  if (!log) return transport;
  return std::make_shared<TracingHTTPClient>(std::move(transport), std::move(log));
}

}  // namespace common::rest
