#include "terminal/io.hpp"

#include <cerrno>
#include <cstring>

#include "common/rest/secret_hider.hpp"

namespace terminal {

common::Result<size_t> FileReader::Read(char* buf, size_t size) {
  return ReadHandle(handle_, buf, size);
}

common::Error StreamWriter::Write(std::string_view text) {
  // What the user is shown never holds a secret of the run.
  const std::string data = common::rest::HideRunSecrets(text);
  if (std::fwrite(data.data(), 1, data.size(), stream_) != data.size() ||
      std::fflush(stream_) != 0) {
    return common::Error(std::strerror(errno));
  }
  return {};
}

}  // namespace terminal
