// An HTTP request as the REST client's callers build it: method, URL, query,
// header and body.
#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "common/io.hpp"
#include "common/rest/header.hpp"
#include "common/rest/http_client.hpp"
#include "common/rest/url_values.hpp"

namespace common::rest {

/// A file sent as one part of a multipart body.
struct File {
  /// The file name announced in the part.
  std::string Name;
  /// Where the content is read from; closed once the body is built.
  std::shared_ptr<Reader> Content;
  /// The part's content type; empty means "application/octet-stream".
  std::string Type;
};

/// An HTTP request under construction; the setters change it and return it,
/// so calls can be chained.
class Request {
 public:
  /// A request for `raw_url` with no method (GET).
  explicit Request(std::string raw_url) : raw_url_(std::move(raw_url)) {}

  /// Sets the HTTP method.
  Request& Method(std::string method);
  /// Adds a header value under the canonical form of `key`.
  Request& Add(std::string_view key, std::string value);
  /// Replaces the header values of the canonical form of `key` with `value`.
  Request& Set(std::string_view key, std::string value);
  /// Appends `value` to the query parameter `key`.
  Request& Query(const std::string& key, std::string value);
  /// Appends `value` to the form field `key`.
  Request& Field(const std::string& key, std::string value);
  /// Appends `file` to the files of the form field `name`.
  Request& File(const std::string& name, common::rest::File file);
  /// Sets a body sent as it stands (text or raw bytes).
  Request& Body(std::string bytes);
  Request& Body(const char* text) { return Body(std::string(text)); }
  /// Sets a body read from `stream` while the request is sent.
  Request& Body(std::shared_ptr<Reader> stream);
  /// Sets a body sent as the JSON encoding of `value`.
  Request& Body(nlohmann::ordered_json value);

  /// The request as the transport sends it, or the parse error of a URL
  /// that does not parse (see CheckURL): query merged into the URL, then
  /// a multipart body when there are files, else a form body when there are
  /// fields, else the custom body.
  common::Result<HTTPRequest> Build() const;

 private:
  using CustomBody =
      std::variant<std::monostate, std::string, std::shared_ptr<Reader>, nlohmann::ordered_json>;

  common::Error BuildMultipart(HTTPRequest& out) const;

  std::string method_;
  std::string raw_url_;
  Header header_;
  Values query_params_;
  Values form_params_;
  std::map<std::string, std::vector<common::rest::File>> files_;
  CustomBody body_;
};

/// A request for `raw_url` with no method, headers, parameters or body.
Request NewRequest(std::string raw_url);

/// A POST request for `raw_url`.
Request PostRequest(std::string raw_url);

}  // namespace common::rest
