/*
 * Assembles a multipart/form-data body as one string in memory. BeginPart opens each part with the
 * delimiter; the part's headers, a blank line and its content follow. Write all parts first and
 * call Close once after them, since the closing delimiter must end the body.
 */
#include "common/rest/multipart.hpp"

#include "common/random_bytes.hpp"

namespace common::rest {

std::string EscapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      // A line break would end the part's header line and let a name forge
      // headers or body of its own; browsers send these two escaped so.
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out += c;
    }
  }
  return out;
}

common::Result<std::string> MultipartWriter::RandomBoundary() {
  static const char kHex[] = "0123456789abcdef";
  auto r = common::RandomBytes(30);
  if (r.Err) return r;
  std::string boundary;
  for (const unsigned char byte : r.Value) {
    // High four bits first: byte 0xAF gives "af", so 30 bytes give 60 digits.
    boundary += kHex[byte >> 4];
    boundary += kHex[byte & 15];
  }
  r.Value = std::move(boundary);
  return r;
}

void MultipartWriter::BeginPart() {
  // The line break before the dashes belongs to the delimiter, not to the content before it; the
  // first part has nothing to end.
  body_ += first_part_ ? "--" : "\r\n--";
  body_ += boundary_;
  body_ += "\r\n";
  first_part_ = false;
}

common::Error MultipartWriter::WriteFile(std::string_view field, std::string_view file_name,
                                         std::string_view type, Reader& content) {
  BeginPart();
  body_ += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"; filename=\"" +
           EscapeQuotes(file_name) + "\"\r\n";
  body_ += "Content-Type: ";
  body_ += type;
  body_ += "\r\n\r\n";
  char buf[32 * 1024];
  for (;;) {
    auto got = content.Read(buf, sizeof buf);
    // A failed read leaves the part half written in `body_`, so the body is of no use after an
    // error.
    if (got.Err) return got.Err;
    if (got.Value == 0) return {};
    body_.append(buf, got.Value);
  }
}

void MultipartWriter::WriteField(std::string_view field, std::string_view value) {
  BeginPart();
  body_ += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"\r\n\r\n";
  body_ += value;
}

void MultipartWriter::Close() {
  body_ += "\r\n--";
  body_ += boundary_;
  body_ += "--\r\n";
}

std::string MultipartWriter::FormDataContentType() const {
  return "multipart/form-data; boundary=" + boundary_;
}

}  // namespace common::rest
