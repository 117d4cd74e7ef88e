/*
 * Collects the pieces of a request through chained setters and turns them into an HTTPRequest in
 * Build. The setters check nothing; Build checks the URL and the JSON value and stops at the first
 * problem. One body source wins: files together with form fields, else form fields, else the
 * custom body. Readers are shared, not copied, so building consumes the files' content, while a
 * stream body is handed on unread.
 */
#include "common/rest/request.hpp"

#include "common/format.hpp"
#include "common/json_write.hpp"
#include "common/rest/multipart.hpp"
#include "common/rest/url_parse.hpp"

namespace common::rest {

Request NewRequest(std::string raw_url) { return Request(std::move(raw_url)); }

Request PostRequest(std::string raw_url) {
  Request r(std::move(raw_url));
  r.Method("POST");
  return r;
}

Request& Request::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

Request& Request::Add(std::string_view key, std::string value) {
  header_.Add(key, std::move(value));
  return *this;
}

Request& Request::Set(std::string_view key, std::string value) {
  header_.Set(key, std::move(value));
  return *this;
}

Request& Request::Query(const std::string& key, std::string value) {
  query_params_[key].push_back(std::move(value));
  return *this;
}

Request& Request::Field(const std::string& key, std::string value) {
  form_params_[key].push_back(std::move(value));
  return *this;
}

Request& Request::File(const std::string& name, common::rest::File file) {
  files_[name].push_back(std::move(file));
  return *this;
}

Request& Request::Body(std::string bytes) {
  body_ = std::move(bytes);
  return *this;
}

Request& Request::Body(std::shared_ptr<Reader> stream) {
  body_ = std::move(stream);
  return *this;
}

Request& Request::Body(nlohmann::ordered_json value) {
  body_ = std::move(value);
  return *this;
}

common::Error Request::BuildMultipart(HTTPRequest& out) const {
  auto boundary = MultipartWriter::RandomBoundary();
  if (boundary.Err) return boundary.Err;
  MultipartWriter writer(std::move(boundary.Value));
  for (const auto& [field, list] : files_) {
    for (const auto& file : list) {
      // The literal is no std::string, so the expression makes a temporary one, which the
      // reference keeps alive through the loop body.
      const std::string& type = file.Type.empty() ? "application/octet-stream" : file.Type;
      // A file without Content becomes an empty part.
      StringReader none("");
      Reader& content = file.Content ? *file.Content : none;
      common::Error err = writer.WriteFile(field, file.Name, type, content);
      // Closed before the error is looked at, so that a reader that failed is closed too; files
      // after it are neither read nor closed.
      content.Close();
      if (err) return err;
    }
  }
  for (const auto& [field, values] : form_params_) {
    for (const auto& v : values) writer.WriteField(field, v);
  }
  writer.Close();
  // Set, not Add: the type must name the boundary used in the body, so it replaces one the caller
  // gave.
  out.Header.Set("Content-Type", writer.FormDataContentType());
  out.Body = writer.Body();
  return {};
}

common::Result<HTTPRequest> Request::Build() const {
  common::Result<HTTPRequest> r;
  HTTPRequest& out = r.Value;
  // A URL that does not parse is the caller's error, not the transport's.
  if (auto err = CheckURL(raw_url_)) {
    r.Err = err;
    return r;
  }
  auto url = MergeQuery(raw_url_, query_params_);
  if (url.Err) {
    r.Err = url.Err;
    return r;
  }
  out.Method = method_;
  out.URL = std::move(url.Value);
  // Copied before the body is chosen, so that the form branches can overwrite Content-Type; a
  // custom body leaves it as the caller set it.
  out.Header = header_;

  if (!files_.empty()) {
    r.Err = BuildMultipart(out);
    return r;
  }
  if (!form_params_.empty()) {
    out.Header.Set("Content-Type", "application/x-www-form-urlencoded");
    out.Body = EncodeValues(form_params_);
    return r;
  }
  if (const auto* bytes = std::get_if<std::string>(&body_)) {
    out.Body = *bytes;
  } else if (const auto* stream = std::get_if<std::shared_ptr<Reader>>(&body_)) {
    out.Body = *stream;
  } else if (const auto* value = std::get_if<nlohmann::ordered_json>(&body_)) {
    std::string encoded;
    // Fails for values JSON cannot express, such as NaN.
    if (auto err = common::Write(*value, {}, &encoded)) {
      r.Err = common::Error(common::Sprintf("Invalid JSON request: %v", {err}));
      return r;
    }
    out.Body = std::move(encoded);
  }
  return r;
}

}  // namespace common::rest
