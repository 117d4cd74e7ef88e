#include "terminal/io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace terminal {

common::Result<size_t> FileReader::Read(char* buf, size_t size) {
  auto r = ReadHandle(handle_, buf, size);
  if (r.err) return r;
  if (r.value == 0 && size > 0) return {0, common::Error(kEndOfInput)};
  return r;
}

common::Error StreamWriter::Write(std::string_view data) {
  if (std::fwrite(data.data(), 1, data.size(), stream_) != data.size() ||
      std::fflush(stream_) != 0) {
    return common::Error(std::strerror(errno));
  }
  return {};
}

common::Result<size_t> StringReader::Read(char* buf, size_t size) {
  if (pos_ >= data_.size()) return {0, common::Error(kEndOfInput)};
  const size_t n = std::min(size, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return {n, {}};
}

}  // namespace terminal
