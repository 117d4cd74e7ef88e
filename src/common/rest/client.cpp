/*
 * Sends one REST request and delivers the answer's body to a target the caller chose: raw bytes
 * into a Writer, or parsed JSON handed to a decoder. Client::Do builds the request, fills in
 * missing headers and sends it, then TakeBody routes the body by status. Do closes the request
 * stream and the answer's body itself, so the response it returns carries no body.
 */
#include "common/rest/client.hpp"

#include "common/format.hpp"
#include "common/rest/tracing_http_client.hpp"

namespace common::rest {
namespace {

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

common::Error Decode(const Target& target, std::string_view body) {
  auto doc = common::Parse(body);
  if (doc.Err) return doc.Err;
  return target.Decode()(doc.Value);
}

// Puts the body of an answer where the caller wants it (see Client::Do).
common::Error TakeBody(HTTPResponse& resp, const Target& resp_target, const Target& err_target) {
  Reader& body = *resp.Body;
  if (resp.StatusCode < 200 || resp.StatusCode > 299) {
    auto text = ReadAll(body);
    if (text.Err) return common::Error(common::Sprintf("Error reading response: %v", {text.Err}));
    if (!text.Value.empty() && err_target.Given()) {
      if (err_target.Sink() != nullptr) return err_target.Sink()->Write(text.Value);
      // An error body that decodes makes the call succeed, so the caller must check StatusCode.
      // One that does not decode falls through with its text intact for the error response.
      if (Decode(err_target, text.Value).Ok()) return {};
    }
    return NewErrorResponse(resp.StatusCode, std::move(text.Value));
  }
  // The body stays unread here; Do still closes it.
  if (!resp_target.Given()) return {};
  // A sink receives a successful body as a stream, without collecting it in memory first.
  if (resp_target.Sink() != nullptr) return Copy(*resp_target.Sink(), body);
  auto text = ReadAll(body);
  if (text.Err) return text.Err;
  // Only white space is as empty to a JSON reader as no byte at all.
  if (IsBlank(text.Value)) return ErrEmptyResponseBody();
  return Decode(resp_target, text.Value);
}

void CloseBody(const RequestBody& body) {
  if (const auto* stream = std::get_if<std::shared_ptr<Reader>>(&body)) {
    if (*stream) (*stream)->Close();
  }
}

}  // namespace

Target Target::Bytes(Writer& sink) {
  Target t;
  t.sink_ = &sink;
  return t;
}

Target Target::JSON(Decoder decode) {
  Target t;
  t.decode_ = std::move(decode);
  return t;
}

// The decoder keeps a reference to `doc`, which must outlive the Target.
Target Target::JSON(nlohmann::ordered_json& doc) {
  return JSON([&doc](const nlohmann::ordered_json& value) {
    doc = value;
    return common::Error();
  });
}

Client NewClient() { return Client{TracedWhenAsked(DefaultHTTPClient()), {}}; }

common::Result<std::optional<HTTPResponse>> Client::Do(const Request& r, const Target& resp_target,
                                                       const Target& err_target) const {
  common::Result<std::optional<HTTPResponse>> out;
  auto built = r.Build();
  if (built.Err) {
    out.Err = built.Err;
    return out;
  }
  HTTPRequest& req = built.Value;
  req.Deadline = Deadline;
  req.AnswerLimit = AnswerLimit;
  for (const auto& [name, values] : DefaultHeader) {
    // A header set on the request wins over the default of that name; otherwise all the default's
    // values are added.
    if (!req.Header.Get(name).empty()) continue;
    for (const auto& v : values) req.Header.Add(name, v);
  }
  // Checked after DefaultHeader so that a client-wide default can replace the JSON media type.
  if (req.Header.Get("Accept").empty()) req.Header.Set("Accept", "application/json");
  if (req.Header.Get("Content-Type").empty()) req.Header.Set("Content-Type", "application/json");

  const std::shared_ptr<common::rest::HTTPClient> transport =
      HTTPClient ? HTTPClient : DefaultHTTPClient();
  auto sent = transport->Send(req);
  // The transport is done with a streamed body, whether it was sent or not.
  CloseBody(req.Body);
  if (sent.Err || !sent.Value) {
    out.Err = sent.Err ? sent.Err : common::Error("the HTTP transport returned no answer");
    return out;
  }
  HTTPResponse& resp = *sent.Value;
  // TakeBody dereferences the body, so an answer without one gets an empty reader.
  if (!resp.Body) resp.Body = std::make_unique<StringReader>("");
  out.Err = TakeBody(resp, resp_target, err_target);
  resp.Body->Close();
  resp.Body.reset();
  // Set even when TakeBody failed, so the caller can read the status next to the error.
  out.Value = std::move(resp);
  return out;
}

}  // namespace common::rest
