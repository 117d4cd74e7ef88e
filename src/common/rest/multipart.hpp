// multipart/form-data bodies, built in memory.
#pragma once
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/io.hpp"

namespace common::rest {

/// Builds a multipart/form-data body in memory.
class MultipartWriter {
 public:
  /// A fresh boundary, 60 hex digits of random bytes, or the error of the
  /// kernel's random source.
  static common::Result<std::string> RandomBoundary();
  /// A writer that separates its parts with `boundary`.
  explicit MultipartWriter(std::string boundary) : boundary_(std::move(boundary)) {}

  /// Adds a file part named `field` announcing `file_name` and `type`, its
  /// content read from `content` to the end.
  common::Error WriteFile(std::string_view field, std::string_view file_name, std::string_view type,
                          Reader& content);
  /// Adds a plain form field part.
  void WriteField(std::string_view field, std::string_view value);
  /// Ends the body with the closing boundary.
  void Close();

  const std::string& Boundary() const { return boundary_; }
  /// "multipart/form-data; boundary=" and the boundary.
  std::string FormDataContentType() const;
  /// The body written so far.
  const std::string& Body() const { return body_; }

 private:
  void BeginPart();

  std::string boundary_;
  std::string body_;
  bool first_part_ = true;
};

/// `s` ready to stand between double quotes of a Content-Disposition header.
std::string EscapeQuotes(std::string_view s);

}  // namespace common::rest
