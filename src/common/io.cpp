/*
 * Drains readers through 32 KiB stack buffers until a read yields 0 bytes, into a string or a
 * writer, and implements the in-memory streams.
 */
#include "common/io.hpp"

#include <algorithm>
#include <cstring>

namespace common {
namespace {
constexpr size_t kChunk = 32 * 1024;
}

Result<size_t> StringReader::Read(char* buf, size_t n) {
  // pos_ never passes the size, so the subtraction cannot wrap; at the end count is 0, which the
  // loops below take as the end.
  const size_t count = std::min(n, text_.size() - pos_);
  std::memcpy(buf, text_.data() + pos_, count);
  pos_ += count;
  return {count, {}};
}

Error StringWriter::Write(std::string_view data) {
  text_.append(data);
  return {};
}

Result<std::string> ReadAll(Reader& r) {
  Result<std::string> out;
  char buf[kChunk];
  for (;;) {
    auto got = r.Read(buf, sizeof buf);
    if (got.Err) {
      // Text read before the error is returned along with it.
      out.Err = got.Err;
      return out;
    }
    if (got.Value == 0) return out;
    out.Value.append(buf, got.Value);
  }
}

Error Copy(Writer& w, Reader& r) {
  char buf[kChunk];
  for (;;) {
    auto got = r.Read(buf, sizeof buf);
    if (got.Err) return got.Err;
    if (got.Value == 0) return {};
    if (auto err = w.Write(std::string_view(buf, got.Value))) return err;
  }
}

}  // namespace common
