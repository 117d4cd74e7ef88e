#include "common/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace common {

bool FillRandom(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // A signal, or a request past what older kernels give in one call
    // (32 MiB), returns fewer bytes than asked, or none with EINTR.
    const ssize_t n = ::getrandom(bytes, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

Result<std::string> RandomBytes(std::size_t count) {
  Result<std::string> r;
  r.Value.resize(count);
  if (!FillRandom(r.Value.data(), count)) {
    r.Err = Error(std::string("cannot read random bytes from the kernel: ") + std::strerror(errno));
    r.Value.clear();
  }
  return r;
}

}  // namespace common
