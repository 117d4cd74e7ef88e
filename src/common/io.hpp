// Byte streams: the `Reader` and `Writer` interfaces, in-memory ones, and
// copying between them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace common {

/// A byte stream read in pieces: standard input, request bodies, answer bodies.
class Reader {
 public:
  virtual ~Reader() = default;
  /// Reads up to `n` bytes into `buf`; 0 bytes and no error means the end.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
  /// Releases the stream; streams that hold nothing keep this no-op.
  virtual Error Close() { return {}; }
};

/// A byte sink: standard output, the target of a download.
class Writer {
 public:
  virtual ~Writer() = default;
  /// Takes all of `data` or fails.
  virtual Error Write(std::string_view data) = 0;
};

/// A Reader over a text held in memory.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  Result<size_t> Read(char* buf, size_t n) override;

 private:
  std::string text_;
  size_t pos_ = 0;
};

/// A Writer that collects everything into a text.
class StringWriter : public Writer {
 public:
  Error Write(std::string_view data) override;
  /// Everything written so far.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

/// Reads `r` to its end.
Result<std::string> ReadAll(Reader& r);

/// Copies `r` to its end into `w`; the first read or write error stops it.
Error Copy(Writer& w, Reader& r);

}  // namespace common
