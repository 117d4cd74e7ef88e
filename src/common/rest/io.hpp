#pragma once
#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace common::rest {

/// A byte stream read in pieces: request bodies, file contents, answer bodies.
class Reader {
 public:
  virtual ~Reader() = default;
  /// Reads up to `n` bytes into `buf`; 0 bytes and no error means the end.
  virtual common::Result<size_t> Read(char* buf, size_t n) = 0;
  /// Releases the stream; streams that hold nothing keep this no-op.
  virtual common::Error Close() { return {}; }
};

/// A byte sink, e.g. the target of a download.
class Writer {
 public:
  virtual ~Writer() = default;
  /// Takes all `n` bytes of `data` or fails.
  virtual common::Error Write(const char* data, size_t n) = 0;
};

/// A Reader over a text held in memory.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  common::Result<size_t> Read(char* buf, size_t n) override;

 private:
  std::string text_;
  size_t pos_ = 0;
};

/// A Writer that collects everything into a text.
class StringWriter : public Writer {
 public:
  common::Error Write(const char* data, size_t n) override;
  /// Everything written so far.
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

/// Reads `r` to its end.
common::Result<std::string> ReadAll(Reader& r);

/// Copies `r` to its end into `w`; the first read or write error stops it.
common::Error Copy(Writer& w, Reader& r);

}  // namespace common::rest
